// The page shows the link that joins this host's room (web/page.js).
#include <emscripten.h>

#include "platform/platform.h"

EM_JS(void, hollowdrawn_offer_join_link, (const char* code), { hollowdrawn.offerJoinLink(UTF8ToString(code)); });

namespace platform {

void offerJoinLink(const std::string& code) { hollowdrawn_offer_join_link(code.c_str()); }

}  // namespace platform
