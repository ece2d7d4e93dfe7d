// The lobby's bytes: every message survives the round trip, room codes are
// read as players type them, and anything else is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lobby/random_source.h"
#include "online/lobby_protocol.h"

namespace {

using lobby::Decoded;
using Kind = lobby::Decoded::Kind;

// An empty vector may hand decode a null pointer with size 0, and the "empty" row further down
// expects that to come back as Malformed.
Decoded decodeAll(const std::vector<uint8_t>& bytes) { return lobby::decode(bytes.data(), bytes.size()); }

// The host is kept in network byte order, here written as a little-endian number: 0x0201000A lies
// in memory as 0A 00 01 02, which is 10.0.1.2. The port is a plain number.
const lobby::Endpoint home{0x0201000A, 40000};    // 10.0.1.2
const lobby::Endpoint router{0x016433C6, 51234};  // 198.51.100.1

// 17 is odd, so the bytes 3, 20, 37 and so on differ from one another even where they wrap at 256.
// A token that is shifted, reversed or cut on its way through the codec therefore does not compare
// equal.
lobby::Token someToken() {
    lobby::Token t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 17 + 3);
    return t;
}

TEST(LobbyProtocol, EveryMessageComesBackAsItWasSent) {
    // d is reused for each message, so its kind is asserted before the fields that go with that
    // kind are compared. A wrong kind ends the test there.
    Decoded d = decodeAll(lobby::encode(lobby::Open{{home, router}}));
    ASSERT_EQ(d.kind, Kind::Open);
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments; a list of one address needs none.
    EXPECT_EQ(d.open.locals, (std::vector<lobby::Endpoint>{home, router}));

    d = decodeAll(lobby::encode(lobby::Join{"K7M2QX", {home}}));
    ASSERT_EQ(d.kind, Kind::Join);
    EXPECT_EQ(d.join.code, "K7M2QX");
    EXPECT_EQ(d.join.locals, std::vector<lobby::Endpoint>{home});

    d = decodeAll(lobby::encode(lobby::Lookup{"ZZZZZ2", {home}}));
    ASSERT_EQ(d.kind, Kind::Lookup);
    EXPECT_EQ(d.lookup.code, "ZZZZZ2");
    EXPECT_EQ(d.lookup.locals, std::vector<lobby::Endpoint>{home});

    d = decodeAll(lobby::encode(lobby::RelayRequest{someToken()}));
    ASSERT_EQ(d.kind, Kind::RelayRequest);
    EXPECT_EQ(d.relayRequest.token, someToken());

    d = decodeAll(lobby::encode(lobby::Room{"23456A"}));
    ASSERT_EQ(d.kind, Kind::Room);
    EXPECT_EQ(d.room.code, "23456A");

    d = decodeAll(lobby::encode(lobby::Introduction{someToken(), true, router, {home}}));
    ASSERT_EQ(d.kind, Kind::Introduction);
    EXPECT_EQ(d.introduction.token, someToken());
    EXPECT_TRUE(d.introduction.youHost);
    EXPECT_EQ(d.introduction.peerPublic, router);
    EXPECT_EQ(d.introduction.peerLocals, std::vector<lobby::Endpoint>{home});

    d = decodeAll(lobby::encode(lobby::Found{"K7M2QX", true, router, {home}, someToken()}));
    ASSERT_EQ(d.kind, Kind::Found);
    EXPECT_TRUE(d.found.playing);
    EXPECT_EQ(d.found.hostPublic, router);
    EXPECT_EQ(d.found.token, someToken());

    d = decodeAll(lobby::encode(lobby::WatcherComing{someToken(), router, {home}}));
    ASSERT_EQ(d.kind, Kind::WatcherComing);
    EXPECT_EQ(d.watcherComing.token, someToken());
    EXPECT_EQ(d.watcherComing.watcherPublic, router);
    EXPECT_EQ(d.watcherComing.watcherLocals, std::vector<lobby::Endpoint>{home});

    // The port's two bytes differ, 27727 being 0x6C4F, so a codec that swapped them on one side
    // only would give 20332 and fail.
    d = decodeAll(lobby::encode(lobby::Relay{someToken(), 27727}));
    ASSERT_EQ(d.kind, Kind::Relay);
    EXPECT_EQ(d.relay.port, 27727);

    d = decodeAll(lobby::encode(lobby::Refusal{lobby::Reason::TooMany, lobby::version}));
    ASSERT_EQ(d.kind, Kind::Refusal);
    EXPECT_EQ(d.refusal.reason, lobby::Reason::TooMany);

    d = decodeAll(lobby::encode(lobby::Mapped{router}));
    ASSERT_EQ(d.kind, Kind::Mapped);
    EXPECT_EQ(d.mapped.address, router);

    d = decodeAll(lobby::encode(lobby::Features{lobby::readsMapped}));
    ASSERT_EQ(d.kind, Kind::Features);
    EXPECT_EQ(d.features.bits, lobby::readsMapped);

    d = decodeAll(lobby::encode(lobby::Candidate{someToken(), router}));
    ASSERT_EQ(d.kind, Kind::Candidate);
    EXPECT_EQ(d.candidate.token, someToken());
    EXPECT_EQ(d.candidate.address, router);
}

TEST(LobbyProtocol, RawDatagramsComeBackAndNeverLookLikeEnet) {
    for (auto kind : {lobby::RawKind::Punch, lobby::RawKind::Answer, lobby::RawKind::Bind, lobby::RawKind::Bound}) {
        const std::vector<uint8_t> bytes = lobby::encode(lobby::RawDatagram{kind, someToken(), lobby::Side::Joiner});
        // A raw datagram has one length whatever its kind. It is asserted first because the lines
        // below index into the bytes.
        ASSERT_EQ(bytes.size(), lobby::rawSize);
        // ENet's header starts with the peer id and its flags, big-endian: 0x40 of
        // the first byte is "compressed", which a host without a compressor drops.
        EXPECT_NE(bytes[0] & 0x40, 0);
        // isRaw is the quick look an ENet intercept takes at a datagram, as the one in the flood
        // test does. decodeRaw then reads the fields, and returns an empty optional when they are
        // not well formed.
        EXPECT_TRUE(lobby::isRaw(bytes.data(), bytes.size()));
        const auto m = lobby::decodeRaw(bytes.data(), bytes.size());
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->kind, kind);
        EXPECT_EQ(m->token, someToken());
        EXPECT_EQ(m->side, lobby::Side::Joiner);
    }
}

TEST(LobbyProtocol, RefusesWhatNoGameOrLobbySends) {
    const std::vector<uint8_t> join = lobby::encode(lobby::Join{"K7M2QX", {home}});
    const std::vector<uint8_t> punch =
        lobby::encode(lobby::RawDatagram{lobby::RawKind::Punch, someToken(), lobby::Side::Host});
    // The bytes are taken by value, so join and punch stay whole for the rows that follow. The
    // index must lie inside the message, as nothing checks it here.
    auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Join: type 0, magic 1..4, version 5..6, code 7..12, count 13, addresses.
    struct Case {
        // Apart from the empty one, each row makes one small change to a message that would
        // otherwise decode, so a failing row points to a single check in decode.
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut short", std::vector<uint8_t>(join.begin(), join.end() - 1)},
        {"a byte too many",
         [&] {
             auto b = join;
             b.push_back(0);
             return b;
         }()},
        {"an unknown type", changed(join, 0, 99)},
        {"a wrong magic", changed(join, 1, 0)},
        {"a code in lower case on the wire", changed(join, 7, 'k')},
        {"a code with an O", changed(join, 8, 'O')},
        {"more local addresses than allowed", changed(join, 13, lobby::maxLocalAddresses + 1)},
        {"a relay on port 0",
         [] {
             auto b = lobby::encode(lobby::Relay{someToken(), 1});
             // The port is the last field, low byte first. Port 1 is the bytes 1, 0, so clearing
             // the last byte but one is enough to make it 0.
             b[b.size() - 2] = 0;
             return b;
         }()},
        {"a mapped address on port 0",
         [] {
             auto b = lobby::encode(lobby::Mapped{router});
             // The router's port 51234 is 0xC822, with neither byte zero, so here both have to be
             // cleared.
             b[b.size() - 2] = b.back() = 0;
             return b;
         }()},
        {"a mapped address of 0.0.0.0", lobby::encode(lobby::Mapped{{0, 27725}})},
        {"a candidate on port 0", lobby::encode(lobby::Candidate{someToken(), {router.host, 0}})},
        {"features cut short",
         [] {
             auto b = lobby::encode(lobby::Features{1});
             b.pop_back();
             return b;
         }()},
        {"a refusal for no reason",
         [] {
             auto b = lobby::encode(lobby::Refusal{});
             b.back() = 0;
             return b;
         }()},
        {"an introduction with a flag of 2",
         [] {
             auto b = lobby::encode(lobby::Introduction{someToken(), true, router, {}});
             // Seven bytes of type, magic and version come first, then the token, then the youHost
             // flag. The flag must be 0 or 1 on the wire: another value is refused, not taken as
             // true.
             b[7 + lobby::tokenSize] = 2;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // EXPECT lets the loop go on after a failure, so one run names every row that was wrongly
        // accepted.
        EXPECT_EQ(decodeAll(c.bytes).kind, Kind::Malformed) << c.what;
    }
    // Raw: prefix 0..2, kind 3, token, side.
    for (const auto& bad : {changed(punch, 3, 'X'), changed(punch, lobby::rawSize - 1, 2),
                            std::vector<uint8_t>(punch.begin(), punch.end() - 1)}) {
        // An unknown kind letter, a side that is neither Host nor Joiner, and a datagram one byte
        // short each have to give no value.
        EXPECT_FALSE(lobby::decodeRaw(bad.data(), bad.size()).has_value());
    }
}

TEST(LobbyProtocol, AnotherVersionIsToldApartAndItsRefusalStillRead) {
    std::vector<uint8_t> open = lobby::encode(lobby::Open{});
    open[5] = 9;  // version, little-endian
    const Decoded d = decodeAll(open);
    // A message with a good magic but a foreign version is kept apart from Malformed, and carries
    // the version it came with, so the receiver can tell an outdated program from noise.
    EXPECT_EQ(d.kind, Kind::OtherVersion);
    EXPECT_EQ(d.otherVersion, 9);

    // A refusal naming protocol 9 still decodes as a Refusal and not as OtherVersion. Without that
    // exception, a program of another version could not read why it was turned away.
    const Decoded refusal = decodeAll(lobby::encode(lobby::Refusal{lobby::Reason::Version, 9}));
    ASSERT_EQ(refusal.kind, Kind::Refusal);
    EXPECT_EQ(refusal.refusal.protocol, 9);
}

TEST(RoomCode, IsReadAsPlayersTypeIt) {
    struct Case {
        const char* typed;
        const char* read;  // nullptr: not a code
    } cases[] = {
        {"K7M2QX", "K7M2QX"}, {"k7m2qx", "K7M2QX"}, {"K7m2Qx", "K7M2QX"},
        {"K7M2Q", nullptr},   {"K7M2QXX", nullptr}, {"K7M2Q0", nullptr},  // no zero
        {"K7M2QO", nullptr},  {"K7M2Q1", nullptr},  {"K7M2QI", nullptr},  // no O, one or I
        {"K7M2Q ", nullptr},  {"", nullptr},        {"192.168.1.20", nullptr},
    };
    for (const Case& c : cases) {
        // readCode folds letters to capitals but does nothing else for the player: a space at the
        // end is not trimmed, and look-alike characters are not replaced.
        const auto code = lobby::readCode(c.typed);
        if (c.read == nullptr) {
            EXPECT_FALSE(code.has_value()) << c.typed;
        } else {
            // "-" can't be an expected code, so an empty result shows up as an ordinary mismatch.
            EXPECT_EQ(code.value_or("-"), c.read) << c.typed;
        }
    }
}

// Only four numbers, a colon and a port from 1 to 65535 are read. Names are not looked up, a sign
// before the port is refused, and 65536 must not wrap to 0.
TEST(LobbyEndpoint, IsReadAsTheRouterWritesIt) {
    struct Case {
        const char* text;
        bool read;
    } cases[] = {
        {"198.51.100.1:51234", true},
        {"198.51.100.1:0", false},
        {"198.51.100.1:65536", false},
        {"198.51.100.1", false},
        {"198.51.100:1", false},
        {"host.example:1", false},
        {"198.51.100.1:+1", false},
        {":1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto e = lobby::readEndpoint(c.text);
        EXPECT_EQ(e.has_value(), c.read) << c.text;
        if (e) {
            // What was accepted must also be written back letter for letter, so text and endpoint
            // can stand for each other.
            EXPECT_EQ(lobby::toString(*e), c.text);
        }
    }
    // The optional is compared with the endpoint directly: an empty one is simply unequal. This
    // also pins the byte order of the host, which the round trip through text alone would not.
    EXPECT_EQ(lobby::readEndpoint("198.51.100.1:51234"), router);
}

TEST(RoomCode, FreshCodesAreValidSpreadAndKeepTheirPrefix) {
    std::set<std::string> seen;
    std::set<char> characters;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = newRoomCode(0);
        // A fresh code must already be in the form readCode returns, so the code shown to a player
        // and the one looked up are the same string.
        ASSERT_EQ(lobby::readCode(code).value_or(""), code);
        seen.insert(code);
        characters.insert(code.begin(), code.end());
    }
    // About 0.002 equal pairs are to be expected (2000 * 1999 / 2 over 2^30), so the nine repeats
    // allowed here leave ample room for chance.
    EXPECT_GT(seen.size(), 1990u);  // 2000 draws among 2^30 codes
    // The 12000 characters drawn fall on 32 letters, about 375 times each, so a letter that is
    // missing means a generator that can't reach it.
    EXPECT_EQ(characters.size(), lobby::codeAlphabet.size());
    // One draw could start with Q by chance, one time in 32; fifty in a row show that the prefix
    // is kept.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(newRoomCode('Q')[0], 'Q');
}

}  // namespace
