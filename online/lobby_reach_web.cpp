// A page's lobby is at the page's own origin, with no name to look up: the
// errand goes to the transport's lobby client at once. A page's WebSocket
// opens more slowly than a datagram is answered, and a busy browser can
// take seconds: the lobby gets the 5 s a player is promised for its answer.
#include <algorithm>

#include "online/lobby_reach.h"
#include "online/transport.h"

namespace {

constexpr int64_t pageLobbyAnswerMs = 5000;

}  // namespace

LobbyReach::LobbyReach(LobbyPlace place, LobbyClient::Errand errand, std::string code, int64_t startedMs)
    : place_(std::move(place)), errand_(errand), code_(std::move(code)), startedMs_(startedMs) {}

bool LobbyReach::step(Transport& transport, int64_t nowMs) {
    if (!problem_.empty()) return true;
    transport.meet({}, errand_, code_, std::max<int64_t>(place_.answerMs, pageLobbyAnswerMs), nowMs);
    return true;
}
