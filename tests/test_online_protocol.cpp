// The bytes of an online match: every message survives the round trip, and
// anything else a stranger could send is refused. Also the small judges
// riding on the messages: desync detection, time sync, the round trip, the
// limit on connection attempts, the input delay and the build's fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/advance.h"
#include "online/attempt_limiter.h"
#include "online/build.h"
#include "online/checksum_log.h"
#include "online/input_delay.h"
#include "online/protocol.h"
#include "online/round_trip.h"
#include "online/time_sync.h"

namespace {

using protocol::Decoded;
using Kind = protocol::Decoded::Kind;

Decoded decodeAll(const std::vector<uint8_t>& bytes) { return protocol::decode(bytes.data(), bytes.size()); }

TEST(Protocol, EveryMessageComesBackAsItWasSent) {
    protocol::Hello hello;
    hello.gameVersion = "1.0.0";
    hello.rules = 0xFD00CFE2;
    hello.delay = 3;
    Decoded d = decodeAll(protocol::encode(hello));
    ASSERT_EQ(d.kind, Kind::Hello);
    EXPECT_EQ(d.hello.gameVersion, "1.0.0");
    EXPECT_EQ(d.hello.rules, 0xFD00CFE2u);
    EXPECT_EQ(d.hello.delay, 3);
    hello.delay = protocol::autoDelay;
    EXPECT_EQ(decodeAll(protocol::encode(hello)).hello.delay, protocol::autoDelay);

    protocol::Welcome welcome;
    welcome.seed = 0xDEADBEEF;
    welcome.musicTracks = 50;
    welcome.delay = 8;
    d = decodeAll(protocol::encode(welcome));
    ASSERT_EQ(d.kind, Kind::Welcome);
    EXPECT_EQ(d.welcome.seed, 0xDEADBEEFu);
    EXPECT_EQ(d.welcome.musicTracks, 50);
    EXPECT_EQ(d.welcome.delay, 8);

    protocol::Inputs inputs;
    inputs.acknowledged = 4000000000u;
    inputs.senderFrame = 77;
    inputs.advantage = -3;
    inputs.firstFrame = 70;
    inputs.inputs = {{0}, {1}, {0x1F}, {4}};
    inputs.checksumFrame = 64;
    inputs.checksum = 0x0123456789ABCDEFull;
    inputs.clockMs = 0xFFFFFFF0u;
    inputs.echoMs = 12345;
    inputs.heldMs = 17;
    d = decodeAll(protocol::encode(inputs));
    ASSERT_EQ(d.kind, Kind::Inputs);
    EXPECT_EQ(d.inputs.acknowledged, 4000000000u);
    EXPECT_EQ(d.inputs.advantage, -3);
    EXPECT_EQ(d.inputs.inputs, inputs.inputs);
    EXPECT_EQ(d.inputs.checksumFrame, 64u);
    EXPECT_EQ(d.inputs.checksum, inputs.checksum);
    EXPECT_EQ(d.inputs.clockMs, 0xFFFFFFF0u);
    EXPECT_EQ(d.inputs.echoMs, 12345u);
    EXPECT_EQ(d.inputs.heldMs, 17);

    inputs.inputs.clear();
    inputs.checksumFrame.reset();
    d = decodeAll(protocol::encode(inputs));
    ASSERT_EQ(d.kind, Kind::Inputs) << "an empty one still acknowledges";
    EXPECT_FALSE(d.inputs.checksumFrame.has_value());

    protocol::Bye bye;
    bye.firstFrame = 9;
    bye.inputs = {{2}, {2}, {3}};
    d = decodeAll(protocol::encode(bye));
    ASSERT_EQ(d.kind, Kind::Bye);
    EXPECT_EQ(d.bye.inputs, bye.inputs);

    protocol::Refuse refuse;
    refuse.reason = protocol::RefuseReason::Busy;
    refuse.gameVersion = "1.0.0";
    refuse.rules = 77;
    d = decodeAll(protocol::encode(refuse));
    ASSERT_EQ(d.kind, Kind::Refuse);
    EXPECT_EQ(d.refuse.reason, protocol::RefuseReason::Busy);
    EXPECT_EQ(d.refuse.rules, 77u);

    d = decodeAll(protocol::encode(protocol::Desync{4096, 0xABCDEFull, 4100}));
    ASSERT_EQ(d.kind, Kind::Desync);
    EXPECT_EQ(d.desync.frame, 4096u);
    EXPECT_EQ(d.desync.checksum, 0xABCDEFull);
    EXPECT_EQ(d.desync.acknowledged, 4100u);

    d = decodeAll(protocol::encode(protocol::Ping{99}));
    ASSERT_EQ(d.kind, Kind::Ping);
    EXPECT_EQ(d.ping.clockMs, 99u);
    d = decodeAll(protocol::encode(protocol::Pong{98}));
    ASSERT_EQ(d.kind, Kind::Pong);
    EXPECT_EQ(d.pong.clockMs, 98u);
    d = decodeAll(protocol::encode(protocol::Resend{300}));
    ASSERT_EQ(d.kind, Kind::Resend);
    EXPECT_EQ(d.resend.frame, 300u);
}

// A watcher's messages; frames travel as runs, as many whole runs as fit,
// and whatever does not fit waits for the next message.
TEST(Protocol, AWatchersMessagesComeBackAndRunsCarryEveryFrame) {
    protocol::Hello hello;
    hello.role = protocol::Role::Watcher;
    EXPECT_EQ(decodeAll(protocol::encode(hello)).hello.role, protocol::Role::Watcher);

    Decoded d = decodeAll(protocol::encode(protocol::WatchStart{240, 3100, 0x1122334455667788ull, 4}));
    ASSERT_EQ(d.kind, Kind::WatchStart);
    EXPECT_EQ(d.watchStart.frame, 240u);
    EXPECT_EQ(d.watchStart.stateBytes, 3100);
    EXPECT_EQ(d.watchStart.stateHash, 0x1122334455667788ull);
    EXPECT_EQ(d.watchStart.delay, 4);

    protocol::WatchState piece;
    piece.offset = 2800;
    piece.bytes.assign(protocol::maxStatePiece, 0xAB);
    d = decodeAll(protocol::encode(piece));
    ASSERT_EQ(d.kind, Kind::WatchState);
    EXPECT_EQ(d.watchState.offset, 2800);
    EXPECT_EQ(d.watchState.bytes, piece.bytes);

    d = decodeAll(protocol::encode(protocol::WatchAck{4000000000u}));
    ASSERT_EQ(d.kind, Kind::WatchAck);
    EXPECT_EQ(d.watchAck.frame, 4000000000u);

    const auto frameOf = [](uint32_t n) {
        return protocol::FramePair{{static_cast<uint8_t>(n % 32)}, {static_cast<uint8_t>(n / 32 % 32)}};
    };
    struct Case {
        const char* what;
        std::vector<protocol::FramePair> frames;
        size_t carried;
    };
    std::vector<protocol::FramePair> held(protocol::maxInputsPerMessage, frameOf(7));
    std::vector<protocol::FramePair> changing;
    for (uint32_t n = 0; n < protocol::maxInputsPerMessage; ++n) changing.push_back(frameOf(n));
    std::vector<protocol::FramePair> longer = held;
    longer.push_back(frameOf(8));
    const Case cases[] = {
        {"none", {}, 0},
        {"one held through a whole message", held, protocol::maxInputsPerMessage},
        {"more than a message holds", longer, protocol::maxInputsPerMessage},
        {"a change every frame", changing, protocol::maxRunsPerMessage},
    };
    for (const Case& c : cases) {
        protocol::WatchInputs m;
        m.firstFrame = 1000;
        m.frames = c.frames;
        const std::vector<uint8_t> bytes = protocol::encode(m);
        EXPECT_LE(bytes.size(), protocol::maxMessageBytes) << c.what;
        d = decodeAll(bytes);
        ASSERT_EQ(d.kind, Kind::WatchInputs) << c.what;
        EXPECT_EQ(d.watchInputs.firstFrame, 1000u);
        EXPECT_EQ(d.watchInputs.frames,
                  std::vector<protocol::FramePair>(c.frames.begin(), c.frames.begin() + c.carried))
            << c.what;
    }
}

// The decoder's limit is the largest message there is, and not a byte more.
TEST(Protocol, NothingLongerThanTheLargestMessageIsRead) {
    protocol::Inputs full;
    full.inputs.assign(protocol::maxInputsPerMessage, Controls{});
    full.checksumFrame = 16;
    const std::vector<uint8_t> largest = protocol::encode(full);
    EXPECT_LE(largest.size(), protocol::maxMessageBytes);
    EXPECT_EQ(decodeAll(largest).kind, Kind::Inputs);
    std::vector<uint8_t> padded = largest;
    padded.resize(protocol::maxMessageBytes + 1, 0);
    EXPECT_EQ(decodeAll(padded).kind, Kind::Malformed);
}

TEST(Protocol, EveryCutShortMessageIsMalformed) {
    protocol::Inputs inputs;
    inputs.inputs = {{1}, {2}, {3}};
    inputs.checksumFrame = 16;
    protocol::Hello hello;
    hello.gameVersion = "1.0.0";
    protocol::WatchInputs watched;
    watched.frames = {{{1}, {2}}, {{1}, {2}}, {{3}, {0}}};
    for (const std::vector<uint8_t>& whole :
         {protocol::encode(inputs), protocol::encode(hello), protocol::encode(watched)}) {
        for (size_t n = 0; n < whole.size(); ++n) {
            EXPECT_EQ(protocol::decode(whole.data(), n).kind, Kind::Malformed) << n << " of " << whole.size();
        }
        std::vector<uint8_t> longer = whole;
        longer.push_back(0);
        EXPECT_EQ(decodeAll(longer).kind, Kind::Malformed) << "a byte too many";
    }
}

TEST(Protocol, RefusesWhatNoGameSends) {
    const auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    protocol::Inputs inputs;
    inputs.inputs = {{1}, {2}};
    const std::vector<uint8_t> in = protocol::encode(inputs);  // type, 4+4+1+4, count at 14, inputs, flag
    protocol::Hello hello;
    hello.gameVersion = "ok";
    const std::vector<uint8_t> hi = protocol::encode(hello);  // type, magic 1..4, version 5..6, length 7, text
    protocol::Welcome welcome;
    const std::vector<uint8_t> wel = protocol::encode(welcome);  // ..., seed 7..10, tracks 11, delay 12
    protocol::WatchInputs watched;
    watched.frames = {{{1}, {2}}, {{1}, {2}}};
    const std::vector<uint8_t> wat = protocol::encode(watched);  // type, first 1..4, runs 5, red 6, blue 7, length 8
    std::vector<uint8_t> twoRuns = with(wat, 5, 2);
    twoRuns.insert(twoRuns.end(), {1, 2, 1});
    protocol::WatchState state;
    state.bytes = {1, 2, 3};
    const std::vector<uint8_t> piece = protocol::encode(state);  // type, offset 1..2, count 3, bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"an unknown type", with(in, 0, 99)},
        {"an input with a bit no key has", with(in, 15, 0x20)},
        {"more inputs than a message holds", with(in, 14, 200)},
        {"a checksum flag other than 0 or 1", with(in, 17, 2)},
        {"a handshake without the magic", with(hi, 1, 'X')},
        {"a version text with a control character", with(hi, 8, '\n')},
        {"a version text longer than allowed", with(hi, 7, 40)},
        {"more music tracks than the game holds", with(wel, 11, 51)},
        {"more frames of input delay than there can be", with(wel, 12, protocol::maxDelay + 1)},
        {"a hello asking for too long an input delay", with(hi, hi.size() - 2, protocol::maxDelay + 1)},
        {"a hello of no role there is", with(hi, hi.size() - 1, 2)},
        {"a refusal for no reason there is", with(protocol::encode(protocol::Refuse{}), 7, 4)},
        {"a watcher's frame with a bit no key has", with(wat, 7, 0x20)},
        {"a watcher's run of no frames", with(wat, 8, 0)},
        {"two runs of the same frame", twoRuns},
        {"more watcher's runs than a message holds", with(wat, 5, protocol::maxRunsPerMessage + 1)},
        {"an empty piece of a watcher's start", with(piece, 3, 0)},
        {"a piece of a watcher's start past any game", with(with(piece, 1, 0xFF), 2, 0xFF)},
        {"nothing at all", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes).kind, Kind::Malformed) << c.what;
}

TEST(Protocol, AHandshakeOfAnotherVersionIsReadAsFarAsItsVersion) {
    protocol::Hello future;
    future.protocol = 7;
    std::vector<uint8_t> bytes = protocol::encode(future);
    bytes.resize(7);  // whatever a later version puts after its version
    bytes.push_back(0xFF);
    const Decoded d = decodeAll(bytes);
    EXPECT_EQ(d.kind, Kind::OtherVersion);
    EXPECT_EQ(d.otherVersion, 7);

    protocol::Refuse older;
    older.protocol = 7;
    older.gameVersion = "0.9";
    EXPECT_EQ(decodeAll(protocol::encode(older)).kind, Kind::Refuse) << "a refusal says why, whatever its version";
}

TEST(ChecksumLog, FindsTheFirstFrameKnownOnBothSidesThatDiffers) {
    ChecksumLog log;
    constexpr uint32_t decidedEnd = 40;
    log.local(0, 10);
    log.remote(0, 10, decidedEnd);
    log.remote(16, 11, decidedEnd);  // not known here yet
    log.local(32, 12);
    EXPECT_FALSE(log.mismatch());
    log.local(16, 99);
    ASSERT_TRUE(log.mismatch());
    EXPECT_EQ(*log.mismatch(), 16u);
    log.remote(5, 1, decidedEnd);  // not a frame whose checksum is taken: ignored
    EXPECT_EQ(*log.mismatch(), 16u);
    EXPECT_EQ(log.latest()->first, 32u);
}

// A claim for a frame not decided yet is a guess: it is not kept, so many
// of them can neither push out the real ones nor wait to end the match.
TEST(ChecksumLog, KeepsNoClaimForAFrameNotYetDecided) {
    ChecksumLog guessedAt;
    guessedAt.remote(1024, 1, 64);
    guessedAt.local(1024, 2);  // the frame comes
    EXPECT_FALSE(guessedAt.mismatch());

    ChecksumLog flooded;
    for (uint32_t f = 0; f < 1000; ++f) flooded.remote(1024 + f * ChecksumLog::interval, 1, 64);
    flooded.remote(48, 5, 64);
    flooded.local(48, 6);
    ASSERT_TRUE(flooded.mismatch()) << "the real claim was pushed out";
    EXPECT_EQ(*flooded.mismatch(), 48u);
}

// Two machines whose frames run `offsetMs` apart (positive: A ahead) over a
// link `aToBMs` one way and `bToAMs` the other; each takes the frame the
// other had run when it sent, against its own when that arrives.
struct Pair {
    TimeSync a, b;
    void exchange(double offsetMs, double aToBMs, double bToAMs, int liarLead = 0, bool bLies = false) {
        const double frameMs = framePeriodMs;
        const double roundTrip = aToBMs + bToAMs;
        // The frame a side is on at `time`, `ahead` of B's frames.
        const auto frameOf = [&](double time, double ahead) {
            return static_cast<int64_t>(std::floor((time + ahead) / frameMs));
        };
        for (int i = 0; i < 40; ++i) {
            const double t = 1000.0 + i * (frameMs + 1.07);  // sent at every phase of a frame
            a.heard(frameOf(t + bToAMs, offsetMs), frameOf(t, 0), roundTrip, b.advantage());
            b.heard(frameOf(t + aToBMs, 0), frameOf(t, offsetMs), roundTrip, bLies ? liarLead : a.advantage());
        }
    }
};

TEST(TimeSync, TheSideAheadStretchesItsFramesAndTheOtherDoesNot) {
    Pair p;
    p.exchange(6 * framePeriodMs, 17, 17);  // A six frames ahead
    EXPECT_NEAR(p.a.lead(), 6.0, 1.0);
    EXPECT_NEAR(p.b.lead(), -6.0, 1.0);
    EXPECT_EQ(p.a.stretchMicros(), TimeSync::longestStretchUs);
    EXPECT_EQ(p.b.stretchMicros(), 0);

    Pair even;
    even.exchange(0, 17, 17);
    EXPECT_EQ(even.a.stretchMicros(), 0);
    EXPECT_EQ(even.b.stretchMicros(), 0);
}

// On a link slower one way than the other, fair is where the inputs reach
// each side equally late: the side that hears the other sooner runs behind
// by half the difference. Each side finds that from its own measurement.
TEST(TimeSync, ALopsidedLinkIsSplitSoThatInputsAreEquallyLateOnBothSides) {
    const double aToB = 30, bToA = 120;
    const double fair = (aToB - bToA) / 2;  // A runs 45 ms behind B
    Pair atFair;
    atFair.exchange(fair, aToB, bToA);
    EXPECT_NEAR(atFair.a.lead(), 0.0, 0.6);
    EXPECT_NEAR(atFair.b.lead(), 0.0, 0.6);
    EXPECT_EQ(atFair.a.stretchMicros(), 0);
    EXPECT_EQ(atFair.b.stretchMicros(), 0);

    Pair even;  // the frames abreast: B hears A 90 ms sooner, so A is ahead
    even.exchange(0, aToB, bToA);
    EXPECT_NEAR(even.a.lead(), -fair / framePeriodMs, 0.6);
    EXPECT_GT(even.a.stretchMicros(), 0);
    EXPECT_EQ(even.b.stretchMicros(), 0);
}

// The other side's own figure moves this side's lead by half a frame at
// most, whatever it says: even machines stay unstretched.
TEST(TimeSync, APeersOwnFigureIsOnlyAHint) {
    for (int lie : {-128, -20, 20, 127}) {
        Pair p;
        p.exchange(0, 17, 17, lie, true);
        EXPECT_NEAR(p.b.lead(), 0.0, 0.6) << lie;
        EXPECT_EQ(p.b.stretchMicros(), 0) << lie;
    }
}

TEST(RoundTrip, EchoesThatCannotBeRealAreIgnoredAndOneLateEchoMovesNothing) {
    RoundTrip r;
    EXPECT_FALSE(r.echo(1000, 900, protocol::nothingHeard)) << "nothing heard yet";
    EXPECT_FALSE(r.echo(1000, 900, 101)) << "held longer than it was away";
    EXPECT_FALSE(r.echo(1000, 1001, 0)) << "sent after it came back";
    EXPECT_FALSE(r.echo(20000, 5000, 0)) << "older than any wait";
    EXPECT_FALSE(r.known());
    EXPECT_TRUE(r.echo(5, 0xFFFFFFF0u, 1)) << "the clock wrapped in between";
    EXPECT_EQ(r.current(), 20u);
    for (int i = 0; i < 8; ++i) r.add(20);
    r.add(2000);  // a hold-up
    EXPECT_EQ(r.current(), 20u);
    for (int i = 0; i < 20; ++i) r.add(60);
    EXPECT_EQ(r.current(), 60u) << "a change is followed within a few reports";
    EXPECT_EQ(r.overall(), 60u);
}

TEST(AttemptLimiter, AFewAttemptsAtOnceThenOneASecondPerAddress) {
    AttemptLimiter limiter;
    const uint32_t one = 0x7F000005, other = 0x7F000006;
    for (int i = 0; i < static_cast<int>(AttemptLimiter::burst); ++i) EXPECT_TRUE(limiter.allow(one, 1000)) << i;
    EXPECT_FALSE(limiter.allow(one, 1000));
    EXPECT_FALSE(limiter.allow(one, 1500));
    EXPECT_TRUE(limiter.allow(other, 1500)) << "another address has its own";
    EXPECT_TRUE(limiter.allow(one, 2100)) << "one a second";
    EXPECT_FALSE(limiter.allow(one, 2200));
    // Addresses past the ones tracked push out the stalest, which starts afresh.
    for (uint32_t a = 1; a <= AttemptLimiter::tracked; ++a) limiter.allow(a, 3000 + a);
    EXPECT_TRUE(limiter.allow(one, 4000));
}

TEST(InputDelay, TheLargerSettingHoldsElseHalfTheRoundTripInFrames) {
    struct Case {
        std::optional<int> host, joiner;
        uint32_t roundTripMs;
        int agreed;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 1},   // never less than one frame
        {std::nullopt, std::nullopt, 34, 1},  // 17 ms each way
        {std::nullopt, std::nullopt, 35, 2},  // rounded up
        {std::nullopt, std::nullopt, 120, 4},
        {std::nullopt, std::nullopt, 300, 6},  // never more than six
        {2, std::nullopt, 300, 2},             // asked for: the round trip has no say
        {std::nullopt, 0, 300, 0},
        {3, 5, 0, 5},
        {8, 1, 0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input_delay::agreed(c.host, c.joiner, c.roundTripMs), c.agreed)
            << c.host.value_or(-1) << " " << c.joiner.value_or(-1) << " " << c.roundTripMs;
    }
}

// Another rule, from the first seconds of a match on: blue's gun holds
// two rounds at most.
void laterRule(GameState& g, const KeySnapshot& keys, Effects& effects) {
    advance(g, keys, effects);
    if (g.frameCount >= 200) g.players[1].ammo = std::min(g.players[1].ammo, 2);
}

TEST(Build, TheFingerprintFollowsTheRulesAndTheDescriptionNamesAll) {
    EXPECT_EQ(rulesFingerprint(), rulesFingerprint());
    EXPECT_NE(rulesFingerprint(laterRule), rulesFingerprint());
    EXPECT_EQ(thisBuild().rules, rulesFingerprint());
    EXPECT_EQ(describe(Build{2, "1.0.0", 0xFD00CFE2}), "VERSION 1.0.0 (PROTOCOL 2, RULES FD00CFE2)");
    EXPECT_EQ(describe(Build{3, "", 0}), "ANOTHER VERSION (PROTOCOL 3)");
}

}  // namespace
