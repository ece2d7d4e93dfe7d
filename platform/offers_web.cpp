// What a page can offer the menu: online play when a lobby served it (its
// WebSocket answered at the page's origin, web/rtc.js), and nothing to quit to.
#include <emscripten.h>

#include "platform/platform.h"

EM_JS(int, hollowdrawn_lobby_answers, (), { return hollowdrawnRtc.served() ? 1 : 0; });

namespace platform {

bool offersOnline() { return hollowdrawn_lobby_answers() != 0; }
bool offersQuit() { return false; }

}  // namespace platform
