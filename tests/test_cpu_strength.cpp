// Short runs of the strength benchmark. The same seeds give the same matches,
// so the bounds only need to be loose enough to let the play change a little,
// and tight enough that a broken opponent fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/duel.h"

namespace {

// The sanitizers run these matches many times slower. The scripted partners'
// series runs there; the longer series of computers against computers, which
// run the same code, only in the normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizers = true;
#else
constexpr bool underSanitizers = false;
#endif

struct Pairing {
    const char* a;
    const char* b;
    int least;  // matches a must win
    int most;   // and may win at most
};

void playPairings(const Pairing* pairings, size_t count, int matches, uint32_t seed) {
    for (size_t i = 0; i < count; ++i) {
        const Pairing& p = pairings[i];
        const duel::Tally t = duel::playSeries(p.a, p.b, matches, seed, 2);
        seed += static_cast<uint32_t>(matches);
        EXPECT_EQ(t.matches, matches);
        EXPECT_GE(t.wins, p.least) << p.a << " v " << p.b << ": " << t.wins << " won, " << t.draws << " drawn, "
                                   << t.losses << " lost";
        EXPECT_LE(t.wins, p.most) << p.a << " v " << p.b << ": " << t.wins << " won, " << t.draws << " drawn, "
                                  << t.losses << " lost";
        // Every match ends with its result, no later than a match can.
        EXPECT_EQ(t.unfinished, 0) << p.a << " v " << p.b;
        EXPECT_LE(t.longest, duel::longestMatch) << p.a << " v " << p.b;
    }
}

// The ladder a player climbs, of 40 matches each: the easy level loses to a
// beginner about half the time; the normal one beats the beginner most of
// the time and loses about half its matches to a player who fires twice; the
// hard one beats that player; each level beats the one below. (The
// benchmark's targets: 35-65% for the beginner against the easy level, 70%
// or more where a side is to win.)
TEST(ComputerStrength, TheLadderAPlayerClimbs) {
    if (underSanitizers) GTEST_SKIP() << "minutes under the sanitizers";
    constexpr Pairing ladder[] = {
        {"easy", "beginner", 10, 30}, {"normal", "beginner", 28, 40}, {"normal", "doubler", 10, 30},
        {"hard", "doubler", 28, 40},  {"normal", "easy", 28, 40},     {"hard", "normal", 28, 40},
    };
    playPairings(ladder, std::size(ladder), 40, 300);
}

// Each level against the scripted partners that test a plain skill, of 20
// matches each: walking to the flag, standing and shooting on a beat, hiding
// and firing low on a beat, random keys. The easy level keeps its first idea
// of how they play, so the ones on a beat beat it.
TEST(ComputerStrength, EachLevelAgainstTheScriptedPartners) {
    constexpr Pairing pairings[] = {
        {"easy", "walker", 17, 20},  {"easy", "rhythm", 2, 14},    {"easy", "hider", 0, 8},
        {"easy", "masher", 16, 20},  {"normal", "walker", 18, 20}, {"normal", "rhythm", 17, 20},
        {"normal", "hider", 17, 20}, {"normal", "masher", 16, 20}, {"hard", "walker", 18, 20},
        {"hard", "rhythm", 18, 20},  {"hard", "hider", 18, 20},    {"hard", "masher", 17, 20},
    };
    playPairings(pairings, std::size(pairings), 20, 500);
}

// Two computers of the same level share the matches: neither the side of
// the lane nor the seed of one of them decides them, and every match ends.
TEST(ComputerStrength, EqualsShareTheMatches) {
    if (underSanitizers) GTEST_SKIP() << "minutes under the sanitizers";
    constexpr int matches = 20;
    uint32_t seed = 900;
    for (const std::string& level : duel::computerNames()) {
        const duel::Tally t = duel::playSeries(level, level, matches, seed, 2);
        seed += matches;
        EXPECT_EQ(t.unfinished, 0) << level;
        EXPECT_LE(t.longest, duel::longestMatch) << level;
        EXPECT_GE(t.redWins, 4) << level << ": red won " << t.redWins << " of " << matches;
        EXPECT_LE(t.redWins, matches - t.draws - 4) << level << ": red won " << t.redWins << " of " << matches;
        EXPECT_GE(t.wins, 4) << level;
        EXPECT_GE(t.losses, 4) << level;
    }
}

}  // namespace
