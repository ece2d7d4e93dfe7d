// A page's lobby is at the page's own origin, with no name to look up: the
// errand goes to the transport's lobby client at once.
#include "online/lobby_reach.h"
#include "online/transport.h"

LobbyReach::LobbyReach(LobbyPlace place, LobbyClient::Errand errand, std::string code, int64_t startedMs)
    : place_(std::move(place)), errand_(errand), code_(std::move(code)), startedMs_(startedMs) {}

bool LobbyReach::step(Transport& transport, int64_t nowMs) {
    if (!problem_.empty()) return true;
    transport.meet({}, errand_, code_, place_.answerMs, nowMs);
    return true;
}
