// A page cannot ask a router for anything, and meets only by room code: no
// answer ever comes, so a host page says nothing of forwarded ports.
#include "online/port_mapping.h"

namespace port_mapping {

struct Mapping::Shared {};

Mapping::Mapping(uint16_t /*port*/) : shared_(std::make_shared<Shared>()) {}

Mapping::~Mapping() = default;

std::optional<Outcome> Mapping::outcome() const { return std::nullopt; }

}  // namespace port_mapping
