// A page cannot ask a router for anything: the answer is at once that no
// port is forwarded.
#include "online/port_mapping.h"

namespace port_mapping {

struct Mapping::Shared {
    Outcome outcome;
};

Mapping::Mapping(uint16_t /*port*/) : shared_(std::make_shared<Shared>()) {}

Mapping::~Mapping() = default;

std::optional<Outcome> Mapping::outcome() const { return shared_->outcome; }

}  // namespace port_mapping
