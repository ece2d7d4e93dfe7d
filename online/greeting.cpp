#include "online/greeting.h"

#include <algorithm>

namespace {

// Round trips measured before the delay is chosen; fewer will do once the
// time for them is up.
constexpr int pongsWanted = 9;
// The code of the disconnection that lets a visitor go.
constexpr uint32_t letGo = 0;

}  // namespace

std::vector<Greeting::Visitor>::iterator Greeting::find(int peer) {
    return std::find_if(visitors_.begin(), visitors_.end(), [&](const Visitor& v) { return v.peer == peer; });
}

void Greeting::refuse(int peer, protocol::RefuseReason reason, int64_t nowMs) {
    protocol::Refuse refusal;
    refusal.protocol = settings_.build.protocol;
    refusal.reason = reason;
    refusal.gameVersion = settings_.build.gameVersion;
    refusal.rules = settings_.build.rules;
    transport_.send(peer, protocol::encode(refusal), true);
    transport_.disconnect(peer, static_cast<uint32_t>(reason));
    refused_.emplace_back(peer, nowMs);
}

void Greeting::letGoOfTheRefused(int64_t nowMs) {
    std::erase_if(refused_, [&](const std::pair<int, int64_t>& r) {
        if (nowMs - r.second < settings_.helloWithinMs) return false;
        transport_.drop(r.first, letGo);  // nothing, if it is gone already
        return true;
    });
}

void Greeting::arrived(int peer, int64_t nowMs) {
    visitors_.push_back({peer, nowMs, std::nullopt, std::nullopt, RoundTrip{}, 0});
}

void Greeting::left(int peer) {
    const auto v = find(peer);
    if (v != visitors_.end()) visitors_.erase(v);
}

// Another build is refused, naming both; false then.
bool Greeting::fits(int peer, const Build& theirs, int64_t nowMs) {
    if (theirs == settings_.build) return true;
    refusal_ = describe(theirs) + " TRIED TO JOIN " + describe(settings_.build);
    refuse(peer, protocol::RefuseReason::Version, nowMs);
    left(peer);
    return false;
}

void Greeting::heard(int peer, const protocol::Decoded& message, int64_t nowMs) {
    using Kind = protocol::Decoded::Kind;
    const auto v = find(peer);
    if (v == visitors_.end()) return;  // on its way out
    if (!v->introducedMs && message.kind == Kind::OtherVersion) {
        fits(peer, Build{message.otherVersion, "", 0}, nowMs);
    } else if (!v->introducedMs && message.kind == Kind::Hello) {
        const protocol::Hello& h = message.hello;
        if (!fits(peer, Build{h.protocol, h.gameVersion, h.rules}, nowMs)) return;
        if (h.role == protocol::Role::Watcher) {
            watchers_.push_back(peer);
            visitors_.erase(v);
        } else if (taken_) {
            refuse(peer, protocol::RefuseReason::Busy, nowMs);
            visitors_.erase(v);
        } else {
            v->introducedMs = nowMs;
            if (h.delay != protocol::autoDelay) v->delay = h.delay;
        }
    } else if (v->introducedMs && message.kind == Kind::Pong) {
        // A pong answers at once: nothing was held before it was sent.
        if (v->roundTrip.echo(static_cast<uint32_t>(nowMs), message.pong.clockMs, 0)) ++v->pongs;
    } else {
        // Anything else before the match, malformed or too long included,
        // is no game's: that visitor goes.
        ++malformed_;
        transport_.drop(peer, letGo);
        visitors_.erase(v);
    }
}

std::optional<Greeting::Opponent> Greeting::tick(int64_t nowMs) {
    letGoOfTheRefused(nowMs);
    if (taken_) {
        // Still silent: no watcher, and the game is taken for a player.
        std::erase_if(visitors_, [&](const Visitor& v) {
            if (nowMs - v.arrivedMs < settings_.helloWithinMs) return false;
            refuse(v.peer, protocol::RefuseReason::Busy, nowMs);
            return true;
        });
        return std::nullopt;
    }
    std::optional<Opponent> chosen;
    for (auto v = visitors_.begin(); !chosen && v != visitors_.end();) {
        const bool helloLate = !v->introducedMs && nowMs - v->arrivedMs >= settings_.helloWithinMs;
        const bool pingsDone = v->introducedMs && nowMs - *v->introducedMs >= settings_.pingsWithinMs;
        if (v->pongs >= pongsWanted || (pingsDone && v->pongs > 0)) {
            chosen = Opponent{v->peer, v->delay, v->roundTrip.current()};
            visitors_.erase(v);
        } else if (helloLate || pingsDone) {
            transport_.drop(v->peer, letGo);
            v = visitors_.erase(v);
        } else {
            if (v->introducedMs)
                transport_.send(v->peer, protocol::encode(protocol::Ping{static_cast<uint32_t>(nowMs)}), false);
            ++v;
        }
    }
    if (!chosen) return std::nullopt;
    taken_ = true;
    // Players are told at once; the silent may yet turn out to be watchers.
    std::erase_if(visitors_, [&](const Visitor& v) {
        if (!v.introducedMs) return false;
        refuse(v.peer, protocol::RefuseReason::Busy, nowMs);
        return true;
    });
    return chosen;
}
