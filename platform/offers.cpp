// What this build's machine can offer the menu.
#include "platform/platform.h"

namespace platform {

#ifdef __EMSCRIPTEN__
bool offersOnline() { return false; }
bool offersQuit() { return false; }
#else
bool offersOnline() { return true; }
bool offersQuit() { return true; }
#endif

}  // namespace platform
