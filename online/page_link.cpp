// A game outside a page has no page link: it meets through its own lobby
// client over ENet. Only lobbyHost() is asked of it, and it has none.
#include "online/page_link.h"

namespace page_link {

void meet(const std::string&) {}
void leaveLobby() {}
std::string lobbyEvent() { return {}; }
void reset(bool) {}
void offer() {}
LinkEvent linkEvent(uint8_t*, size_t, size_t& size, uint32_t& reason, int& peer) {
    size = 0;
    reason = 0;
    peer = 0;
    return LinkEvent::None;
}
void send(int, const uint8_t*, size_t, bool) {}
void close(int, uint32_t) {}
uint32_t roundTripMs() { return 0; }
bool relayed() { return false; }
std::string lobbyHost() { return {}; }

}  // namespace page_link
