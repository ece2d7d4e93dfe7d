// A short run of the strength benchmark: each level against the scripted
// sparring partners and against the level below, with bounds loose enough
// for a short series and tight enough that a broken opponent fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/duel.h"

namespace {

constexpr int matches = 20;

struct Pairing {
    const char* a;
    const char* b;
    int leastWins;  // of the 20 matches, by a
};

// The full benchmark's targets are 90% against the sparring partners and
// 70% against the level below.
constexpr Pairing pairings[] = {
    {"easy", "walker", 15},   {"easy", "rhythm", 15},   {"easy", "hider", 15},   {"easy", "masher", 14},
    {"normal", "walker", 16}, {"normal", "rhythm", 16}, {"normal", "hider", 16}, {"normal", "masher", 16},
    {"hard", "walker", 17},   {"hard", "rhythm", 17},   {"hard", "hider", 17},   {"hard", "masher", 17},
    {"normal", "easy", 11},   {"hard", "normal", 11},
};

TEST(ComputerStrength, EachLevelBeatsTheSparringPartnersAndTheLevelBelow) {
    uint32_t seed = 500;
    for (const Pairing& p : pairings) {
        const duel::Tally t = duel::playSeries(p.a, p.b, matches, seed, 2);
        seed += matches;
        EXPECT_EQ(t.matches, matches);
        EXPECT_GE(t.wins, p.leastWins) << p.a << " v " << p.b << ": " << t.wins << " won, " << t.draws
                                       << " drawn, " << t.losses << " lost";
        // Every match ends with its result, no later than a match can.
        EXPECT_EQ(t.unfinished, 0) << p.a << " v " << p.b;
        EXPECT_LE(t.longest, duel::longestMatch) << p.a << " v " << p.b;
    }
}

// Two computers of the same level never stall: the clock ends every round.
TEST(ComputerStrength, MatchesBetweenEqualsEnd) {
    uint32_t seed = 900;
    for (const std::string& level : duel::computerNames()) {
        const duel::Tally t = duel::playSeries(level, level, 10, seed, 2);
        seed += 10;
        EXPECT_EQ(t.unfinished, 0) << level;
        EXPECT_LE(t.longest, duel::longestMatch) << level;
        EXPECT_EQ(t.wins + t.draws + t.losses, 10);
    }
}

}  // namespace
