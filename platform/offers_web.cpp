// What a page can offer the menu: no online play yet, and nothing to quit to.
#include "platform/platform.h"

namespace platform {

bool offersOnline() { return false; }
bool offersQuit() { return false; }

}  // namespace platform
