// Gamepads mapped onto the fighters' keys.
#include "platform/internal.h"

namespace platform::detail {

void padsStart(bool) {}
void padsShutdown() {}
void padsHandleEvent(const void*) {}
void padsApply(uint8_t*) {}

}  // namespace platform::detail
