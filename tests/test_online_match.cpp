// Two online matches in one process, over ENet on loopback: the handshake,
// play, goodbye, a lost connection, a version mismatch, nobody answering, a
// desync and a flood of strangers' datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/advance.h"
#include "game/effect_text.h"
#include "online/online_match.h"
#include "tests/online_machines.h"

namespace {

using namespace testsupport;

using Stage = OnlineMatch::Stage;
using Ending = OnlineMatch::Ending;

TEST(OnlineMatch, BothMachinesHandOutTheSameFramesAndTheJoinerLearnsTheHostsGame) {
    auto host = startHost();
    EXPECT_NE(host->match.port(), 0);
    EXPECT_EQ(host->match.message(), "WAITING FOR AN OPPONENT ON PORT " + std::to_string(host->match.port()));
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    EXPECT_EQ(joiner->match.message(), "CONNECTING TO 127.0.0.1:" + std::to_string(host->match.port()));
    // The wait ends only when both sides have decided at least 600 frames. Either may be further
    // on by then, so the traces are cut at 600 before they are compared.
    ASSERT_TRUE(
        runUntil(host.get(), joiner.get(), [&] { return host->confirmed() >= 600 && joiner->confirmed() >= 600; }));
    EXPECT_EQ(joiner->match.session()->game().musicTracks, 3) << "the host's music";
    EXPECT_EQ(upTo(host->trace, 600), upTo(joiner->trace, 600));
    // Two empty traces would also be equal: this makes sure the comparison above had something to
    // compare.
    EXPECT_GT(upTo(host->trace, 600).size(), 50u);
    EXPECT_EQ(host->match.localSide(), 0);
    EXPECT_EQ(joiner->match.localSide(), 1);
}

TEST(OnlineMatch, ALeaverSendsItsLastInputsAndTheOtherSideSaysSo) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return host->confirmed() >= 300; }));
    // Read before leave(), while the session is still playing. It is an end, one past the last
    // frame with an input, which is why it can be compared with the joiner's count of decided
    // frames below.
    const uint32_t hostMade = host->match.session()->localInputEnd();
    host->match.leave();
    EXPECT_EQ(host->match.stage(), Stage::Ended);
    // Only the joiner is run from here on, so it must reach its ending with what leave() sent and
    // no further tick of the host.
    ASSERT_TRUE(runUntil(nullptr, joiner.get(), [&] { return joiner->match.stage() == Stage::Ended; }));
    EXPECT_EQ(joiner->match.ending(), Ending::OpponentLeft);
    EXPECT_EQ(joiner->match.message(), "OPPONENT LEFT");
    EXPECT_EQ(joiner->confirmed(), hostMade) << "every frame the leaver made an input for is decided";
    // The host stopped with its own count of decided frames, which the joiner may have passed, so
    // the traces are compared only as far as the host got.
    EXPECT_EQ(upTo(host->trace, host->confirmed()), upTo(joiner->trace, host->confirmed()));
}

TEST(OnlineMatch, SilenceWarnsThenGivesUp) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return host->confirmed() >= 60; }));
    joiner.reset();  // gone without a word, like a killed process
    const int64_t gone = nowMs();
    bool warned = false;
    ASSERT_TRUE(runUntil(host.get(), nullptr, [&] {
        // The countdown is looked at on each check and remembered, because by the time the match
        // has ended the warning may no longer show.
        warned = warned || host->match.figures().interruptedSecondsLeft > 0;
        return host->match.stage() == Stage::Ended;
    }));
    EXPECT_TRUE(warned);
    EXPECT_EQ(host->match.ending(), Ending::Lost);
    EXPECT_EQ(host->match.message(), "CONNECTION LOST");
    EXPECT_LT(nowMs() - gone, 600 + 500);
}

TEST(OnlineMatch, AnotherBuildIsRefusedAndBothSidesNameBothBuilds) {
    const Build ours = thisBuild();
    struct Case {
        const char* what;
        Build joiner;
    };
    // Each case differs from this build in one respect only, so a refusal can have no other cause.
    // Flipping the lowest bit of the rules gives a different value whatever the rules are. The
    // cast is needed because adding 1 to a uint16_t yields an int, which the braces would not
    // narrow.
    const Case cases[] = {
        {"another protocol", {static_cast<uint16_t>(ours.protocol + 1), "7.0.0", ours.rules}},
        {"another version of the game", {ours.protocol, "1.0.1", ours.rules}},
        {"the same version with other rules", {ours.protocol, ours.gameVersion, ours.rules ^ 1u}},
    };
    // One host serves all the cases and the fitting joiner after them: a refusal that ended or
    // blocked it would make the next join fail.
    auto host = startHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnlineSettings other = joinSettings(0);
        other.build = c.joiner;
        auto joiner = startJoiner(host->match.port(), other);
        ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return joiner->match.stage() == Stage::Ended; }));
        EXPECT_EQ(joiner->match.ending(), Ending::Refused);
        EXPECT_EQ(joiner->match.message(), "THE HOST RUNS " + describe(ours) + ", THIS GAME " + describe(c.joiner));
        EXPECT_EQ(host->match.stage(), Stage::Waiting) << "the host waits on for a fitting opponent";
        // A build of another protocol is known by its protocol only.
        const Build seen = c.joiner.protocol == ours.protocol ? c.joiner : Build{c.joiner.protocol, "", 0};
        EXPECT_EQ(host->match.message(), "WAITING ON PORT " + std::to_string(host->match.port()) + ": " +
                                             describe(seen) + " TRIED TO JOIN " + describe(ours));
    }
    // The same host, after three refusals, must still take an opponent whose build matches.
    auto fitting = startJoiner(host->match.port(), joinSettings(0));
    EXPECT_TRUE(runUntil(host.get(), fitting.get(), [&] { return fitting->match.stage() == Stage::Playing; }));
}

TEST(OnlineMatch, NobodyAnsweringAndNoSuchMachineAreSaidInWords) {
    uint16_t silentPort = 0;
    {
        // The host lives only in this block. Its destruction gives the port up before the joiner
        // asks there, and the number is kept outside.
        auto nobody = startHost();  // a port that was free a moment ago
        silentPort = nobody->match.port();
    }
    OnlineSettings s = joinSettings(0);
    // Short enough to leave 1100 ms of slack under the 1500 ms allowed below.
    s.answerTimeoutMs = 400;
    auto joiner = startJoiner(silentPort, s);
    const int64_t asked = nowMs();
    ASSERT_TRUE(runUntil(
        nullptr, joiner.get(), [&] { return joiner->match.stage() == Stage::Ended; }, 3));
    EXPECT_EQ(joiner->match.ending(), Ending::NoAnswer);
    EXPECT_EQ(joiner->match.message(), "NO GAME ANSWERED AT 127.0.0.1:" + std::to_string(silentPort));
    EXPECT_LT(nowMs() - asked, 1500);

    OnlineSettings nowhere = joinSettings(0);
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails on any
    // network. This failure comes back from start() itself as an error text, not later as an
    // ending, hence the match made by hand here.
    nowhere.hostName = "no-such-machine.invalid";
    OnlineMatch lost(nowhere);
    std::string error;
    EXPECT_FALSE(lost.start(nowMs(), error));
    EXPECT_EQ(error, "cannot find the machine no-such-machine.invalid");
}

// A frame that goes its own way on one machine only, from frame 200 on.
void strayingFrame(GameState& g, const KeySnapshot& keys, Effects& effects) {
    advance(g, keys, effects);
    // This depends on the game's own frame count alone, so a frame run again after a rollback
    // strays in the same way. The joiner stays in agreement with itself and differs only from the
    // host.
    if (g.frameCount >= 200) g.random.state[3] = 12345;
}

TEST(OnlineMatch, GamesOutOfStepEndOnBothSidesAtTheFrameFound) {
    auto host = startHost();
    OnlineSettings straying = joinSettings(0);
    straying.advance = strayingFrame;
    auto joiner = startJoiner(host->match.port(), straying);
    ASSERT_TRUE(runUntil(host.get(), joiner.get(),
                         [&] { return host->match.stage() == Stage::Ended && joiner->match.stage() == Stage::Ended; }));
    EXPECT_EQ(host->match.ending(), Ending::Desync);
    EXPECT_EQ(joiner->match.ending(), Ending::Desync);
    // The games part at frame 200 but checksums are not taken of every frame, so the difference is
    // found, and named, a little later.
    EXPECT_EQ(host->match.message(), "THE GAMES WENT OUT OF STEP AT FRAME 208");
    EXPECT_EQ(joiner->match.message(), host->match.message());
}

TEST(OnlineMatch, AFloodOfStrangersDatagramsLeavesTheMatchAlone) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    // The match is under way before the flood begins, so the junk meets a running game and not the
    // handshake.
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return host->confirmed() >= 60; }));

    // A bare UDP socket, not an ENet peer: its datagrams come from an address the host has no
    // connection with.
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(host->match.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed seed, so each run sends the same bytes.
    std::mt19937 rng(3);
    int sent = 0;
    // The condition is also the sender: each time it is checked, 20 more datagrams go out, so the
    // flood lasts as long as the wait does.
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] {
        for (int i = 0; i < 20; ++i, ++sent) {
            // The remainder is 0 to 199, so a datagram has 1 to 200 bytes and is never empty.
            std::vector<uint8_t> junk(rng() % 200 + 1);
            for (uint8_t& b : junk) b = static_cast<uint8_t>(rng());
            sendto(stranger, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        return host->confirmed() >= 600 && joiner->confirmed() >= 600;
    }));
    close(stranger);
    EXPECT_EQ(host->match.stage(), Stage::Playing);
    EXPECT_EQ(upTo(host->trace, 600), upTo(joiner->trace, 600));
    // UDP may drop datagrams even on loopback when the socket's buffer is full, so not all that
    // were sent can be expected in the count, only more than half.
    EXPECT_GT(host->match.figures().foreign, static_cast<uint64_t>(sent) / 2);
    // Strangers' junk is counted as foreign and must not be put down to the opponent as malformed
    // messages.
    EXPECT_EQ(host->match.figures().malformed, 0u);
}

}  // namespace

namespace {

TEST(OnlineMatch, BothSidesPlayWithOneDelayTheLargerSettingOrTheRoundTripsChoice) {
    struct Case {
        std::optional<int> host, joiner;
        int agreed;
    };
    // An unset delay leaves the choice to the other side's setting, or to the round trip if
    // neither is set. With 4 and 2 the larger wins; 0 and 0 shows that a delay asked for may be 0,
    // though one chosen from the round trip is at least 1.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1},  // half a loopback round trip, at least one frame
        {3, std::nullopt, 3},
        {std::nullopt, 5, 5},
        {4, 2, 4},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        // An unset delay shows as -1 in the failure message.
        SCOPED_TRACE(testing::Message() << c.host.value_or(-1) << " and " << c.joiner.value_or(-1));
        OnlineSettings hs = hostSettings();
        hs.delay = c.host;
        auto host = startHost(hs);
        OnlineSettings js = joinSettings(0);
        js.delay = c.joiner;
        auto joiner = startJoiner(host->match.port(), js);
        ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return joiner->match.stage() == Stage::Playing; }));
        EXPECT_EQ(host->match.delay(), c.agreed);
        EXPECT_EQ(joiner->match.delay(), c.agreed);
        const RollbackSession& s = *joiner->match.session();
        // The agreed delay must also be what the session plays with. With a delay of 3 and frame
        // 10 next, inputs exist up to frame 12, the end is 13, and 13 - 10 = 3.
        EXPECT_EQ(s.localInputEnd() - s.nextFrame(), static_cast<uint32_t>(c.agreed)) << "inputs made this far ahead";
    }
}

// A peer that keeps sending but lets no frame be decided is as good as gone:
// the warning after half a second, given up after the time allowed, and
// told so at once.
TEST(OnlineMatch, APeerThatTalksButDecidesNothingIsWarnedOfThenGivenUp) {
    OnlineSettings hs = hostSettings();
    hs.lostAfterMs = 1500;
    auto host = startHost(hs);
    OnlineSettings js = joinSettings(0);
    // The joiner's own limit is far beyond the length of the test, so its ending can only come
    // from the host's goodbye and not from its own clock.
    js.lostAfterMs = 60000;
    auto joiner = startJoiner(host->match.port(), js);
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return host->confirmed() >= 60; }));
    joiner->runsFrames = false;
    const int64_t stopped = nowMs();
    int64_t warned = -1;
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] {
        // Only the first moment of the warning is kept; -1 means none has been seen yet.
        if (warned < 0 && host->match.figures().interruptedSecondsLeft > 0) warned = nowMs();
        return host->match.stage() == Stage::Ended;
    }));
    const int64_t gaveUp = nowMs();
    EXPECT_EQ(host->match.ending(), Ending::Lost);
    ASSERT_GE(warned, 0);
    // The lower bounds here and below sit 100 ms under the half second and the 1500 ms allowed, as
    // the time without a decided frame need not start exactly when `stopped` is read.
    EXPECT_GE(warned - stopped, 400);
    EXPECT_LT(warned - stopped, 1000);
    EXPECT_GE(gaveUp - stopped, 1400);
    ASSERT_TRUE(runUntil(
        nullptr, joiner.get(), [&] { return joiner->match.stage() == Stage::Ended; }, 2));
    EXPECT_LT(nowMs() - gaveUp, 500) << "the goodbye is heard at once";
    EXPECT_EQ(joiner->match.message(), "CONNECTION LOST");
}

// One side held up for two seconds, as by SIGSTOP: its socket keeps what
// arrives meanwhile, its clock jumps. Both go on; within two seconds time
// sync has them abreast again and frames are run again no more often than
// before the stop.
TEST(OnlineMatch, AfterOneSideIsHeldUpTimeSyncSettlesWithinTwoSeconds) {
    OnlineSettings hs = hostSettings();
    OnlineSettings js = joinSettings(0);
    // Longer than the two seconds of the hold-up, so that neither side gives the match up
    // meanwhile.
    hs.lostAfterMs = js.lostAfterMs = 5000;
    auto host = startHost(hs);
    auto joiner = startJoiner(host->match.port(), js);
    ASSERT_TRUE(runUntil(host.get(), joiner.get(), [&] { return joiner->match.stage() == Stage::Playing; }));
    // Runs the machines for a stretch of real time, each ticking when its own frame is due. Only
    // the joiner can be held: it is skipped when passed as `held`, while the host ticks in any
    // case. The sleep is far shorter than a frame, so a due tick is hardly late.
    const auto pace = [&](Machine* held, double seconds) {
        const int64_t until = nowMs() + static_cast<int64_t>(seconds * 1000);
        while (nowMs() < until) {
            host->tickWhenDue(0);
            if (held != joiner.get()) joiner->tickWhenDue(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    pace(nullptr, 2);  // settling in
    // The counters run from the start of the match, so each period is measured as a difference.
    // Both measured periods last 4 s and can be compared directly.
    const uint64_t before[2] = {host->framesRunAgain(), joiner->framesRunAgain()};
    pace(nullptr, 4);
    const uint64_t undisturbed = host->framesRunAgain() - before[0] + joiner->framesRunAgain() - before[1];
    // The round trip before the hold-up is the measure for both sides afterwards: time spent
    // stopped must not linger in the estimate.
    const uint32_t roundTrip = host->match.figures().roundTripMs;
    pace(joiner.get(), 2);
    // These are the two seconds allowed for recovery; the checks follow at once.
    pace(nullptr, 2);
    for (const Machine* m : {host.get(), joiner.get()}) {
        EXPECT_LT(std::abs(m->match.lead()), 1.0);
        EXPECT_EQ(m->match.stretchMicros(), 0);
        EXPECT_LE(m->match.figures().roundTripMs, roundTrip + 10);
    }
    // Taken after the recovery, so frames run again while catching up are not held against the
    // settled match.
    const uint64_t after[2] = {host->framesRunAgain(), joiner->framesRunAgain()};
    pace(nullptr, 4);
    const uint64_t recovered = host->framesRunAgain() - after[0] + joiner->framesRunAgain() - after[1];
    std::printf("frames run again in 4 s: %llu undisturbed, %llu after recovering\n",
                static_cast<unsigned long long>(undisturbed), static_cast<unsigned long long>(recovered));
    // Half as many again plus 8 are allowed: 20 undisturbed permits 38. The 8 keeps a quiet first
    // period, even one with none, from making the limit too tight.
    EXPECT_LE(recovered, undisturbed + undisturbed / 2 + 8);
    EXPECT_EQ(host->match.stage(), Stage::Playing);
    EXPECT_EQ(joiner->match.stage(), Stage::Playing);
    // The sides need not have decided equally many frames, so only those decided by both are
    // compared.
    const uint32_t both = std::min(host->confirmed(), joiner->confirmed());
    EXPECT_EQ(upTo(host->trace, both), upTo(joiner->trace, both));
}

}  // namespace
