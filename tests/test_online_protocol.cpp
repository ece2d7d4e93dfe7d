// The bytes of an online match: every message survives the round trip, and
// anything else a stranger could send is refused. Also the two small
// judges riding on the messages: desync detection and time sync.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "online/checksum_log.h"
#include "online/protocol.h"
#include "online/time_sync.h"

namespace {

using protocol::Decoded;
using Kind = protocol::Decoded::Kind;

Decoded decodeAll(const std::vector<uint8_t>& bytes) { return protocol::decode(bytes.data(), bytes.size()); }

TEST(Protocol, EveryMessageComesBackAsItWasSent) {
    protocol::Hello hello;
    hello.gameVersion = "1.0.0";
    Decoded d = decodeAll(protocol::encode(hello));
    ASSERT_EQ(d.kind, Kind::Hello);
    EXPECT_EQ(d.hello.gameVersion, "1.0.0");

    protocol::Welcome welcome;
    welcome.seed = 0xDEADBEEF;
    welcome.musicTracks = 50;
    d = decodeAll(protocol::encode(welcome));
    ASSERT_EQ(d.kind, Kind::Welcome);
    EXPECT_EQ(d.welcome.seed, 0xDEADBEEFu);
    EXPECT_EQ(d.welcome.musicTracks, 50);

    protocol::Inputs inputs;
    inputs.acknowledged = 4000000000u;
    inputs.senderFrame = 77;
    inputs.advantage = -3;
    inputs.firstFrame = 70;
    inputs.inputs = {{0}, {1}, {0x1F}, {4}};
    inputs.checksumFrame = 64;
    inputs.checksum = 0x0123456789ABCDEFull;
    d = decodeAll(protocol::encode(inputs));
    ASSERT_EQ(d.kind, Kind::Inputs);
    EXPECT_EQ(d.inputs.acknowledged, 4000000000u);
    EXPECT_EQ(d.inputs.advantage, -3);
    EXPECT_EQ(d.inputs.inputs, inputs.inputs);
    EXPECT_EQ(d.inputs.checksumFrame, 64u);
    EXPECT_EQ(d.inputs.checksum, inputs.checksum);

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
    d = decodeAll(protocol::encode(refuse));
    ASSERT_EQ(d.kind, Kind::Refuse);
    EXPECT_EQ(d.refuse.reason, protocol::RefuseReason::Busy);

    protocol::Desync desync;
    desync.frame = 4096;
    d = decodeAll(protocol::encode(desync));
    ASSERT_EQ(d.kind, Kind::Desync);
    EXPECT_EQ(d.desync.frame, 4096u);
}

TEST(Protocol, EveryCutShortMessageIsMalformed) {
    protocol::Inputs inputs;
    inputs.inputs = {{1}, {2}, {3}};
    inputs.checksumFrame = 16;
    protocol::Hello hello;
    hello.gameVersion = "1.0.0";
    for (const std::vector<uint8_t>& whole : {protocol::encode(inputs), protocol::encode(hello)}) {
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
    const std::vector<uint8_t> wel = protocol::encode(welcome);  // ..., seed 7..10, tracks 11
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
    log.local(0, 10);
    log.remote(0, 10);
    log.remote(16, 11);  // not known here yet
    log.local(32, 12);
    EXPECT_FALSE(log.mismatch());
    log.local(16, 99);
    ASSERT_TRUE(log.mismatch());
    EXPECT_EQ(*log.mismatch(), 16u);
    log.remote(5, 1);  // not a frame whose checksum is taken: ignored
    EXPECT_EQ(*log.mismatch(), 16u);
    EXPECT_EQ(log.latest()->first, 32u);
}

TEST(TimeSync, TheSideAheadStretchesItsFramesAndTheOtherDoesNot) {
    // A runs 6 frames ahead of B; both hear each other with a 34 ms round trip.
    TimeSync a, b;
    uint32_t aFrame = 506, bFrame = 500;
    for (int i = 0; i < 40; ++i, ++aFrame, ++bFrame) {
        a.heard(aFrame, bFrame - 1, b.advantage(), 34);
        b.heard(bFrame, aFrame - 1, a.advantage(), 34);
    }
    EXPECT_NEAR(a.lead(), 6.0, 1.0);
    EXPECT_NEAR(b.lead(), -6.0, 1.0);
    EXPECT_EQ(a.stretchMicros(), TimeSync::longestStretchUs);
    EXPECT_EQ(b.stretchMicros(), 0);

    // Even machines are left alone.
    TimeSync c, d;
    for (int i = 0; i < 40; ++i) {
        c.heard(300u + static_cast<uint32_t>(i), 299u + static_cast<uint32_t>(i), d.advantage(), 34);
        d.heard(300u + static_cast<uint32_t>(i), 299u + static_cast<uint32_t>(i), c.advantage(), 34);
    }
    EXPECT_EQ(c.stretchMicros(), 0);
    EXPECT_EQ(d.stretchMicros(), 0);
}

}  // namespace
