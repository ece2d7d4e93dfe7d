// What this build's machine can offer the menu: everything.
#include "platform/platform.h"

namespace platform {

bool offersOnline() { return true; }
bool offersQuit() { return true; }

}  // namespace platform
