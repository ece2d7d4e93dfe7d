// Online matches in one process, over ENet on loopback: a host and a joiner
// ticked side by side, each handing out its confirmed frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/checksum.h"
#include "game/effect_text.h"
#include "online/online_match.h"

namespace testsupport {

inline int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline OnlineSettings hostSettings() {
    OnlineSettings s;
    s.hosting = true;
    s.port = 0;  // any free port
    s.seed = 99;
    s.musicTracks = 3;
    s.lostAfterMs = 600;
    return s;
}

inline OnlineSettings joinSettings(uint16_t port) {
    OnlineSettings s;
    s.hostName = "127.0.0.1";
    s.port = port;
    s.answerTimeoutMs = 3000;
    s.lostAfterMs = 600;
    return s;
}

// One machine: its match, the keys it plays and what it handed out.
struct Machine {
    explicit Machine(OnlineSettings s) : match(std::move(s)) {}
    OnlineMatch match;
    std::vector<std::string> trace;
    std::vector<protocol::FramePair> keys;  // each confirmed frame's controls
    std::vector<uint64_t> before;           // the checksum of the game each began from
    bool runsFrames = true;                 // false: talks, but runs no frame
    int64_t dueMs = 0;                      // paced: the next tick's start

    void tick(int side) {
        Effects toPlay;
        match.receive(nowMs(), toPlay);
        if (match.stage() == OnlineMatch::Stage::Playing && runsFrames) {
            const uint32_t f = match.session()->nextFrame();
            // Start a match, then change keys every few frames.
            Controls in;
            if (f < 30) {
                in.hold(Control::Shoot, f % 10 == static_cast<uint32_t>(side));
            } else {
                in.bits = static_cast<uint8_t>(std::mt19937(f / 5 * 2 + static_cast<uint32_t>(side))() & 0x0F);
            }
            match.step(in, toPlay);
        }
        RollbackSession::ConfirmedFrame c;
        while (match.nextConfirmed(c)) {
            for (const Effect& e : c.effects->list()) trace.push_back(std::to_string(c.frame) + " " + effectText(e));
            keys.push_back(frameControls(c.keys));
            before.push_back(checksum(*c.before));
        }
        match.sendInputs(nowMs());
    }
    uint32_t confirmed() const { return match.session() ? match.session()->confirmedEnd() : 0; }
    uint64_t framesRunAgain() const { return match.session() ? match.session()->counters().framesRunAgain : 0; }

    // A tick when one is due, at the pace of a frame stretched as time
    // sync asks; a tick late by more than a frame starts the pace afresh.
    void tickWhenDue(int side) {
        const int64_t now = nowMs();
        if (now < dueMs) return;
        tick(side);
        dueMs = std::max(dueMs + (TimeSync::framePeriodUs + match.stretchMicros()) / 1000, now);
    }
};

// Ticks both (either may be gone) until `done`, for at most `seconds`.
inline bool runUntil(Machine* host, Machine* joiner, const std::function<bool()>& done, double seconds = 10) {
    const int64_t until = nowMs() + static_cast<int64_t>(seconds * 1000);
    while (nowMs() < until) {
        if (host) host->tick(0);
        if (joiner) joiner->tick(1);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline std::unique_ptr<Machine> startHost(OnlineSettings s = hostSettings()) {
    auto m = std::make_unique<Machine>(std::move(s));
    std::string error;
    EXPECT_TRUE(m->match.start(nowMs(), error)) << error;
    return m;
}

inline std::unique_ptr<Machine> startJoiner(uint16_t port, OnlineSettings s) {
    s.port = port;
    auto m = std::make_unique<Machine>(std::move(s));
    std::string error;
    EXPECT_TRUE(m->match.start(nowMs(), error)) << error;
    return m;
}

inline std::vector<std::string> upTo(const std::vector<std::string>& trace, uint32_t frames) {
    std::vector<std::string> kept;
    for (const std::string& line : trace) {
        if (std::stoul(line) < frames) kept.push_back(line);
    }
    return kept;
}

}  // namespace testsupport
