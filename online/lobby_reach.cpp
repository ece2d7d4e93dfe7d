/*
 * Starts a name lookup on construction and polls it in step until it answers or time runs out,
 * then either calls transport.meet or fills problem_. Both ends drop lookup_, so later steps
 * return true at once.
 */
#include "online/lobby_reach.h"

#include <algorithm>

#include "online/transport.h"
#include "online/words.h"

LobbyReach::LobbyReach(LobbyPlace place, LobbyClient::Errand errand, std::string code, int64_t startedMs)
    : place_(std::move(place)), errand_(errand), code_(std::move(code)), startedMs_(startedMs) {
    // The parameter place has been moved from by now, so the name comes from place_.
    lookup_.emplace(place_.host);
}

bool LobbyReach::step(Transport& transport, int64_t nowMs) {
    if (!lookup_) return true;
    const std::optional<NameLookup::Answer> answer = lookup_->answer();
    const int64_t waited = nowMs - startedMs_;
    if (!answer) {
        if (waited < place_.answerMs) return false;
        problem_ = "THE LOBBY AT " + online_words::upper(place_.host) + " DOES NOT ANSWER";
    } else if (!answer->found) {
        problem_ = "CANNOT FIND THE LOBBY MACHINE " + online_words::upper(place_.host);
    } else {
        // A slow name server leaves the lobby itself a second at least.
        const int64_t reachMs = std::max<int64_t>(place_.answerMs - waited, 1000);
        // With answerMs at 3000 and 2500 already waited, 500 would be left, so reachMs is 1000 and
        // the whole may outlast answerMs.
        transport.meet({answer->host, place_.port}, errand_, code_, reachMs, nowMs);
    }
    lookup_.reset();
    return true;
}
