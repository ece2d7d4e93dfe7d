// The game state's checksum, its canonical bytes read back, and the first
// difference between two states.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/checksum.h"
#include "tests/random_hands.h"

using testhands::battleUnderWay;
using testhands::RandomHands;

namespace {

// The expected value belongs to one fixed start, newGame(1, 3), so a change to how a new game is
// set up moves it just as a change to the byte form does.
TEST(Checksum, IsPinnedAndSeesNoPadding) {
    // The canonical form is part of what two machines compare online: a
    // change to it shows here first.
    const GameState fresh = newGame(1, 3);
    EXPECT_EQ(checksum(fresh), 0x3d276623ce3cdaeeull);

    // A copy made over garbage has the same fields and other padding bytes.
    RandomHands hands(3);
    const GameState busy = battleUnderWay(hands, 1200);
    alignas(GameState) unsigned char storage[sizeof(GameState)];
    std::memset(storage, 0xA5, sizeof storage);
    const GameState* copy = new (storage) GameState(busy);
    EXPECT_EQ(checksum(*copy), checksum(busy));
    // Placement new ties no lifetime to the array, so the destructor has to be called by hand
    // before the storage goes away.
    copy->~GameState();
}

TEST(Checksum, AndDifferenceSeeEveryPart) {
    RandomHands hands(11);
    GameState base = battleUnderWay(hands, 700);
    // Makes sure the queue holds a bullet, since one of the changes below writes to its front.
    base.bullets.push_back({3, Side::Red, 86});
    struct Case {
        const char* field;
        void (*change)(GameState&);
    };
    const Case cases[] = {
        {"players[1].ammo", [](GameState& g) { g.players[1].ammo ^= 1; }},
        {"players[0].frame", [](GameState& g) { ++g.players[0].frame; }},
        {"referee.timeLeft", [](GameState& g) { --g.referee.timeLeft; }},
        {"bullets.size",
         [](GameState& g) {
             g.bullets.push_back({5, Side::Blue, 70});
         }},
        {"bullets[0].height", [](GameState& g) { g.bullets.front().height = 95; }},
        {"reportedAction[1]", [](GameState& g) { g.reportedAction[1] = Reload; }},
        {"random.state[600]", [](GameState& g) { g.random.state[600] ^= 1u; }},
        {"scene", [](GameState& g) { g.scene = g.scene == Scene::Title ? Scene::Battle : Scene::Title; }},
        {"frameCount", [](GameState& g) { ++g.frameCount; }},
        {"keyPrev[42]", [](GameState& g) { g.keys.keyPrev[42] ^= 1; }},
        {"musicTracks", [](GameState& g) { ++g.musicTracks; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        GameState changed = base;
        c.change(changed);
        EXPECT_NE(checksum(changed), checksum(base));
        // A search pinned to position 0 asks whether the text starts with the field's name. The
        // space after the name keeps a longer name with the same beginning from passing.
        EXPECT_EQ(firstDifference(base, changed).rfind(std::string(c.field) + " ", 0), 0u)
            << firstDifference(base, changed);
    }
}

TEST(Checksum, StatesReadBackOnlyFromTheirExactCanonicalBytes) {
    RandomHands hands(5);
    GameState busy = battleUnderWay(hands, 1200);
    // With at least two bullets in the queue, the count can be lowered by one below and still be
    // positive.
    busy.bullets.push_back({3, Side::Red, 86});
    busy.bullets.push_back({9, Side::Blue, 40});
    std::vector<uint8_t> bytes;
    canonicalBytes(busy, bytes);
    GameState back;
    ASSERT_TRUE(readCanonicalBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(checksum(back), checksum(busy));
    EXPECT_EQ(firstDifference(back, busy), "");

    // The bullet count follows 80 bytes and 24 more, so it starts at byte 104. Its low byte comes
    // first: writing there changes the count by one, and 0x80 in the byte three further on sets
    // the sign bit. Fields added ahead of the bullets move this offset.
    const size_t bulletCountAt = 2 * 10 * 4 + 6 * 4;
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"one byte short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"one byte more",
         [&] {
             auto b = bytes;
             b.push_back(0);
             return b;
         }()},
        {"a side too large for its field", changed(1, 1)},
        {"more bullets than the bytes hold", changed(bulletCountAt, static_cast<uint8_t>(busy.bullets.size() + 1))},
        {"fewer bullets than the bytes hold", changed(bulletCountAt, static_cast<uint8_t>(busy.bullets.size() - 1))},
        {"a negative bullet count", changed(bulletCountAt + 3, 0x80)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        // The target starts as a known state, so its checksum afterwards shows that a refused read
        // changed nothing in it, even when the bad byte comes late.
        GameState untouched = newGame(1, 1);
        EXPECT_FALSE(readCanonicalBytes(c.bytes.data(), c.bytes.size(), untouched)) << c.name;
        EXPECT_EQ(checksum(untouched), checksum(newGame(1, 1))) << c.name;
    }
}

}  // namespace
