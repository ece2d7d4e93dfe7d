// A native host has no address of its own to offer: players type its code.
#include "platform/platform.h"

namespace platform {

void offerJoinLink(const std::string&) {}

}  // namespace platform
