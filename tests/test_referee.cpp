/*
 * Checks how rounds are timed, judged and scored, how they chain into a match, and how a battle is
 * left. The fixture starts a match, and its referee is reached through a reference into the
 * battle, so a test can overwrite the state and then either call judgeRound or nextRound directly
 * or step the whole battle with runUpdates. Requested effects become trace lines, which are
 * checked beside the fields. State carries over between runUpdates calls, so update counts within
 * a test add up. Parameterised suites hold the judging order, the phase lengths and the end of the
 * match as rows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "fighter/bullets.h"
#include "fighter/player.h"
#include "frame/keys.h"
#include "match/referee.h"
#include "tests/effect_lines.h"

using testlines::linesOf;

namespace {

// Each test gets a new fixture, already in the intro of round one with phaseTimer at -1 and both
// fighters frozen and invincible.
class RefereeTest : public ::testing::Test {
protected:
    void SetUp() override {
        traced([this](Effects& fx) { startMatch(battle, fx); });
    }

    Fighter& red() { return battle.players[0]; }
    Fighter& blue() { return battle.players[1]; }

    // What `body` asked for, as trace lines.
    static std::string traced(const std::function<void(Effects&)>& body) {
        // A new Effects for each call, so the text holds only what this body asked for, not lines
        // from earlier calls.
        Effects effects;
        body(effects);
        return linesOf(effects);
    }

    // The state judgeRound sees in a fight: both fighters out of the intro.
    void fightWith(int32_t redPos, int32_t bluePos, int32_t redDown, int32_t blueDown, int32_t timeLeft) {
        // The timer gets a nonzero value so that a test can tell a reset to 0 from a timer left
        // alone.
        match.phase = Fight;
        match.phaseTimer = 37;
        match.timeLeft = timeLeft;
        for (Fighter& p : battle.players) p.frozen = p.invincible = 0;
        red().pos = redPos;
        blue().pos = bluePos;
        red().down = redDown;
        blue().down = blueDown;
    }

    // The keys stay as they are set: a key down in keyNow alone is just
    // pressed in every update.
    std::string runUpdates(int n) {
        // Runs all n updates even after one reports that the battle is over; scene then stays 0.
        // Key states are not advanced between updates, so a test that needs a held key must set
        // keyPrev itself.
        return traced([&](Effects& fx) {
            for (int i = 0; i < n; ++i) {
                if (updateBattle(battle, keys, fx)) scene = 0;
            }
        });
    }

    Battle battle;
    // Declared after battle, which it refers to. Assigning to it overwrites the battle's own
    // referee instead of rebinding the reference.
    Referee& match = battle.referee;
    KeyState keys;
    // 1 while the battle goes on, 0 once an update has asked to leave it.
    int32_t scene = 1;
};

TEST_F(RefereeTest, StartMatchSetsUpRoundOne) {
    red().ammo = 1;
    blue().ammo = 0;
    // Every field gets a value that differs from a new match's, and a bullet is added, so a field
    // startMatch failed to reset would show. The order is phase, phaseTimer, round, red wins, blue
    // wins, timeLeft.
    match = Referee{MatchOver, 99, 7, 5, 3, 0};
    battle.bullets.push_back({4, Side::Red, 86});
    const std::string out = traced([this](Effects& fx) { startMatch(battle, fx); });
    EXPECT_EQ(out, "phase Intro round 1 red 0 blue 0 time 1500\n");
    EXPECT_EQ(match.phase, Intro);
    EXPECT_EQ(match.phaseTimer, -1);
    EXPECT_EQ(red().ammo, 5);
    EXPECT_EQ(blue().ammo, 5);
    EXPECT_EQ(red().pos, 0);
    EXPECT_EQ(blue().pos, 12);
    EXPECT_TRUE(red().frozen && red().invincible && blue().frozen && blue().invincible);
    EXPECT_TRUE(battle.bullets.empty());
}

// judgeRound's tests in their order: the flag cell, red before blue, then
// hits, then the clock.
struct Judgement {
    const char* name;
    int32_t redPos, bluePos, redDown, blueDown, timeLeft;
    int32_t redWinsBefore, blueWinsBefore;
    Phase phase;
    int32_t redWins, blueWins;
    int32_t redInvincible, blueInvincible;
    int32_t redDownAfter, blueDownAfter;
};

// GoogleTest finds this by argument type and prints the row's name in failure messages instead of
// its raw bytes.
void PrintTo(const Judgement& j, std::ostream* os) { *os << j.name; }

class JudgeRoundTest : public RefereeTest, public ::testing::WithParamInterface<Judgement> {};

TEST_P(JudgeRoundTest, DecidesTheRound) {
    const Judgement& j = GetParam();
    fightWith(j.redPos, j.bluePos, j.redDown, j.blueDown, j.timeLeft);
    match.redWins = j.redWinsBefore;
    match.blueWins = j.blueWinsBefore;
    // Called directly, without an update around it, so neither timer advances and timeLeft must
    // come out as it went in.
    const std::string out = traced([this](Effects& fx) { match.judgeRound(battle.players, fx); });

    EXPECT_EQ(match.phase, j.phase);
    // A result restarts the phase timer at 0; without one, the 37 from fightWith must survive.
    EXPECT_EQ(match.phaseTimer, j.phase == Fight ? 37 : 0);
    EXPECT_EQ(match.redWins, j.redWins);
    EXPECT_EQ(match.blueWins, j.blueWins);
    EXPECT_EQ(red().invincible, j.redInvincible);
    EXPECT_EQ(blue().invincible, j.blueInvincible);
    EXPECT_EQ(red().down, j.redDownAfter);
    EXPECT_EQ(blue().down, j.blueDownAfter);
    EXPECT_EQ(match.timeLeft, j.timeLeft);
    // No result must leave the trace empty. Otherwise there is exactly one line, and it already
    // shows the new win counts.
    const std::string expected =
        j.phase == Fight ? std::string()
                         : "phase " + std::string(phaseName(j.phase)) + " round 1 red " + std::to_string(j.redWins) +
                               " blue " + std::to_string(j.blueWins) + " time " + std::to_string(j.timeLeft) + "\n";
    EXPECT_EQ(out, expected);
}

// The flag is cell 6. A lone fighter on it wins, becomes the only invincible one, and the other
// goes down; with both there, both score and neither is knocked down. Hits and time-ups make both
// invincible. On time the smaller distance to cell 6 wins: cells 4 and 9 are 2 and 3 away, so red
// scores; 4 and 8 are both 2 away, so both score.
INSTANTIATE_TEST_SUITE_P(
    Referee, JudgeRoundTest,
    ::testing::Values(
        //          name        rPos bPos rDn bDn time  rW bW  phase         rW bW  rInv bInv rDn bDn
        Judgement{"NoResult", 3, 9, 0, 0, 1, 0, 0, Fight, 0, 0, 0, 0, 0, 0},
        Judgement{"RedOnFlag", 6, 8, 0, 0, 900, 1, 2, FlagKO, 2, 2, 1, 0, 0, 1},
        Judgement{"BlueOnFlag", 3, 6, 0, 0, 900, 0, 0, FlagKO, 0, 1, 0, 1, 1, 0},
        Judgement{"BothOnFlag", 6, 6, 0, 0, 900, 0, 0, DoubleFlagKO, 1, 1, 1, 1, 0, 0},
        Judgement{"BothOnFlagAndHit", 6, 6, 1, 1, 0, 0, 0, DoubleFlagKO, 1, 1, 1, 1, 1, 1},
        // The flag outranks a hit, even on the fighter who stands on it.
        Judgement{"RedOnFlagWhileHit", 6, 9, 1, 0, 900, 0, 0, FlagKO, 1, 0, 1, 0, 1, 1},
        Judgement{"BlueOnFlagRedHit", 5, 6, 1, 0, 900, 0, 0, FlagKO, 0, 1, 0, 1, 1, 0},
        Judgement{"RedOnFlagAtTimeUp", 6, 12, 0, 0, 0, 0, 0, FlagKO, 1, 0, 1, 0, 0, 1},
        Judgement{"RedHit", 2, 9, 1, 0, 900, 0, 0, KO, 0, 1, 1, 1, 1, 0},
        Judgement{"BlueHit", 2, 9, 0, 1, 900, 0, 0, KO, 1, 0, 1, 1, 0, 1},
        Judgement{"BothHit", 2, 9, 1, 1, 900, 3, 1, DoubleKO, 4, 2, 1, 1, 1, 1},
        // A hit on the frame the clock runs out is a K.O., not a time-up.
        Judgement{"HitAtTimeUp", 4, 8, 0, 1, 0, 0, 0, KO, 1, 0, 1, 1, 0, 1},
        Judgement{"TimeUpRedNearer", 4, 9, 0, 0, 0, 0, 0, TimeUp, 1, 0, 1, 1, 0, 0},
        Judgement{"TimeUpBlueNearer", 2, 7, 0, 0, 0, 0, 0, TimeUp, 0, 1, 1, 1, 0, 0},
        Judgement{"TimeUpEven", 4, 8, 0, 0, 0, 2, 2, TimeUp, 3, 3, 1, 1, 0, 0},
        Judgement{"TimeUpAtHome", 0, 12, 0, 0, 0, 0, 0, TimeUp, 1, 1, 1, 1, 0, 0}),
    [](const ::testing::TestParamInfo<Judgement>& c) { return std::string(c.param.name); });

// A hiding fighter goes to CrouchDown, whereas a standing one goes to StandDown, as the trace
// tests below show. The animation starts over at frame 0.
TEST_F(RefereeTest, FlagKnockDownPicksTheDownActionOfTheLoser) {
    fightWith(6, 9, 0, 0, 900);
    blue().action = Hide;
    traced([this](Effects& fx) { match.judgeRound(battle.players, fx); });
    EXPECT_EQ(blue().action, CrouchDown);
    EXPECT_EQ(blue().frame, 0);
}

// The match starts with phaseTimer -1, so the intro shows 0 to 179.
TEST_F(RefereeTest, IntroShowsTimer0To179ThenTheFightStarts) {
    // 180 updates take the timer from -1 to 179; the next one starts the fight. That update does
    // not yet use up any of the clock, so timeLeft is still 1500.
    runUpdates(180);
    EXPECT_EQ(match.phase, Intro);
    EXPECT_EQ(match.phaseTimer, 179);
    EXPECT_TRUE(red().frozen && blue().invincible);
    const std::string out = runUpdates(1);
    EXPECT_NE(out.find("phase Fight round 1 red 0 blue 0 time 1500\n"), std::string::npos) << out;
    EXPECT_EQ(match.phase, Fight);
    EXPECT_EQ(match.phaseTimer, 0);
    EXPECT_EQ(match.timeLeft, 1500);
    for (const Fighter& p : battle.players) {
        EXPECT_EQ(p.frozen, 0);
        EXPECT_EQ(p.invincible, 0);
    }
}

TEST_F(RefereeTest, TheClockRunsOnlyInTheFightAndItsLastUpdateEndsTheRound) {
    // 181 updates reach the fight with 1500 left and 1499 more leave 1. The next brings the clock
    // to 0 and judges the round in the same update.
    runUpdates(181);
    runUpdates(1499);
    EXPECT_EQ(match.phase, Fight);
    EXPECT_EQ(match.timeLeft, 1);
    runUpdates(1);
    // Both still on their home cells: six cells each from the flag.
    EXPECT_EQ(match.phase, TimeUp);
    EXPECT_EQ(match.timeLeft, 0);
    EXPECT_EQ(match.redWins, 1);
    EXPECT_EQ(match.blueWins, 1);
    // 100 updates stay inside the 240 of the time-up phase, so the next round has not yet reset
    // the clock.
    runUpdates(100);
    EXPECT_EQ(match.timeLeft, 0);
}

// How long each result phase lasts before the next round is set up.
struct ResultLength {
    Phase phase;
    int32_t length;
};

void PrintTo(const ResultLength& r, std::ostream* os) { *os << phaseName(r.phase); }

class ResultPhaseTest : public RefereeTest, public ::testing::WithParamInterface<ResultLength> {};

TEST_P(ResultPhaseTest, RunsItsLengthThenSetsUpTheNextRound) {
    const ResultLength r = GetParam();
    // Round 3 at two wins to one. The odd time of 417 shows that the clock stands still in a
    // result phase, and the ammo and the bullet show what the next round keeps and clears.
    match = Referee{r.phase, 0, 3, 2, 1, 417};
    red().pos = 5;
    red().ammo = 2;
    blue().ammo = 0;
    battle.bullets.push_back({7, Side::Blue, 70});
    // Starting from 0, this leaves the timer one short of the phase's length. The final update
    // both completes it and sets up the round, so the timer reads -1 and not 0.
    runUpdates(r.length - 1);
    EXPECT_EQ(match.phase, r.phase);
    EXPECT_EQ(match.timeLeft, 417);
    const std::string out = runUpdates(1);
    EXPECT_NE(out.find("phase Intro round 4 red 2 blue 1 time 1500\n"), std::string::npos) << out;
    EXPECT_EQ(match.phase, Intro);
    EXPECT_EQ(match.phaseTimer, -1);
    EXPECT_EQ(match.round, 4);
    EXPECT_EQ(match.timeLeft, 1500);
    EXPECT_EQ(red().pos, 0);
    EXPECT_EQ(red().frame, -1);
    EXPECT_TRUE(red().frozen && red().invincible && blue().frozen && blue().invincible);
    // Guns keep what was left in them.
    EXPECT_EQ(red().ammo, 2);
    EXPECT_EQ(blue().ammo, 0);
    EXPECT_TRUE(battle.bullets.empty());
}

// A win by hit or flag lasts 120 updates. Double results and time-ups last 240, whether or not the
// time-up has a single winner.
INSTANTIATE_TEST_SUITE_P(Referee, ResultPhaseTest,
                         ::testing::Values(ResultLength{KO, 120}, ResultLength{FlagKO, 120},
                                           ResultLength{DoubleKO, 240}, ResultLength{TimeUp, 240},
                                           ResultLength{DoubleFlagKO, 240}),
                         [](const ::testing::TestParamInfo<ResultLength>& c) {
                             return std::string(phaseName(c.param.phase));
                         });

// The wins after a round's result, and what nextRound makes of them.
struct MatchEnd {
    const char* name;
    int32_t redWins, blueWins;
    Phase phase;
};

void PrintTo(const MatchEnd& e, std::ostream* os) { *os << e.name; }

class NextRoundTest : public RefereeTest, public ::testing::WithParamInterface<MatchEnd> {};

TEST_P(NextRoundTest, EndsTheMatchAtFiveWins) {
    const MatchEnd& e = GetParam();
    // Wins are set as they stand after the round's result, since nextRound only compares them and
    // adds none.
    match = Referee{DoubleKO, 240, 6, e.redWins, e.blueWins, 0};
    red().pos = 4;
    // Cleared because startMatch left it at 1; the 1 expected at the end of the match must then
    // come from nextRound.
    red().invincible = 0;
    traced([this](Effects& fx) { match.nextRound(battle.players, battle.bullets, fx); });
    EXPECT_EQ(match.phase, e.phase);
    EXPECT_EQ(match.redWins, e.redWins);
    EXPECT_EQ(match.blueWins, e.blueWins);
    if (e.phase == MatchOver) {
        // Nothing but the phase changes: the fighters are not reset.
        EXPECT_EQ(match.phaseTimer, 0);
        EXPECT_EQ(match.round, 6);
        EXPECT_EQ(match.timeLeft, 0);
        EXPECT_EQ(red().pos, 4);
        EXPECT_EQ(red().invincible, 1);
        EXPECT_EQ(blue().invincible, 1);
    } else {
        EXPECT_EQ(match.round, 7);
    }
}

// Five wins on either side end the match, with no lead needed: five to four is over, while four
// all goes on to round 7.
INSTANTIATE_TEST_SUITE_P(Referee, NextRoundTest,
                         ::testing::Values(MatchEnd{"FourAndFourPlaysOn", 4, 4, Intro},
                                           MatchEnd{"RedFive", 5, 3, MatchOver}, MatchEnd{"BlueFive", 2, 5, MatchOver},
                                           MatchEnd{"BothFiveIsADraw", 5, 5, MatchOver},
                                           MatchEnd{"FiveToFour", 5, 4, MatchOver}),
                         [](const ::testing::TestParamInfo<MatchEnd>& c) { return std::string(c.param.name); });

// Double results at four wins each end the match five to five.
TEST_F(RefereeTest, DoubleResultInTheFinalRoundIsADraw) {
    // Both are hit away from the flag, so each goes from 4 to 5 wins. The match ends only after
    // the 240 updates of the double K.O., not when the result is judged.
    fightWith(3, 9, 1, 1, 800);
    match.redWins = match.blueWins = 4;
    match.round = 9;
    traced([this](Effects& fx) { match.judgeRound(battle.players, fx); });
    EXPECT_EQ(match.phase, DoubleKO);
    runUpdates(240);
    EXPECT_EQ(match.phase, MatchOver);
    EXPECT_EQ(match.redWins, 5);
    EXPECT_EQ(match.blueWins, 5);
}

TEST_F(RefereeTest, DoubleResultAtFourToThreeEndsFiveToFour) {
    // Both stand on the flag, so 4 to 3 becomes 5 to 4: a double result can still produce a
    // winner.
    fightWith(6, 6, 0, 0, 800);
    match.redWins = 4;
    match.blueWins = 3;
    traced([this](Effects& fx) { match.judgeRound(battle.players, fx); });
    runUpdates(240);
    EXPECT_EQ(match.phase, MatchOver);
    EXPECT_EQ(match.redWins, 5);
    EXPECT_EQ(match.blueWins, 4);
}

TEST_F(RefereeTest, MatchOverReturnsToTheTitleAfter240Updates) {
    match = Referee{MatchOver, 0, 5, 5, 2, 300};
    runUpdates(239);
    EXPECT_EQ(scene, 1);
    const std::string out = runUpdates(1);
    EXPECT_EQ(scene, 0);
    // Keeps what comes before the first fighter line. If there is none, find returns npos and
    // substr keeps the whole text.
    EXPECT_EQ(out.substr(0, out.find("action")), "scene title\nmusic stop\n");
    EXPECT_EQ(match.phase, MatchOver);
}

// R leaves the battle from any phase; the match is left as it is.
class RKeyTest : public RefereeTest, public ::testing::WithParamInterface<Phase> {};

TEST_P(RKeyTest, ReturnsToTheTitle) {
    const Phase phase = GetParam();
    match = Referee{phase, 5, 2, 1, 1, 1000};
    keys.keyNow[scan::R] = 1;
    const std::string out = runUpdates(1);
    EXPECT_EQ(scene, 0);
    EXPECT_EQ(out.substr(0, out.find("action")), "scene title\nmusic stop\n");
    // The update with the key press still runs in full: the phase timer goes from 5 to 6, and in
    // the fight the clock goes from 1000 to 999.
    const Referee expected{phase, 6, 2, 1, 1, phase == Fight ? 999 : 1000};
    // Compares all bytes, so a change in any field is caught without listing it. This needs a
    // Referee without padding, whose bytes would have no defined value.
    EXPECT_EQ(std::memcmp(&match, &expected, sizeof match), 0);
}

TEST_P(RKeyTest, HeldFromTheFrameBeforeDoesNothing) {
    match = Referee{GetParam(), 5, 2, 1, 1, 1000};
    // Down in both the current and the previous state means held. Only a key that is newly down
    // leaves the battle.
    keys.keyNow[scan::R] = keys.keyPrev[scan::R] = 1;
    runUpdates(1);
    EXPECT_EQ(scene, 1);
}

INSTANTIATE_TEST_SUITE_P(Referee, RKeyTest,
                         ::testing::Values(Intro, Fight, KO, DoubleKO, TimeUp, FlagKO, DoubleFlagKO, MatchOver),
                         [](const ::testing::TestParamInfo<Phase>& c) { return std::string(phaseName(c.param)); });

TEST_F(RefereeTest, RPressedAsTheMatchEndsLeavesTwice) {
    // This update takes the timer from 239 to 240, so the end of the match and the key each ask
    // for the title. The requests are not merged, and the trace shows both.
    match = Referee{MatchOver, 239, 5, 0, 5, 0};
    keys.keyNow[scan::R] = 1;
    const std::string out = runUpdates(1);
    EXPECT_EQ(out.substr(0, out.find("action")), "scene title\nmusic stop\nscene title\nmusic stop\n");
}

TEST_F(RefereeTest, TracesFightersOnEntryAndOnChange) {
    // The first update of a match reports both; a quiet one reports nothing.
    EXPECT_EQ(runUpdates(1), "action red Stand cell 0\naction blue Stand cell 12\n");
    EXPECT_EQ(runUpdates(1), "");
    // A change of action between two updates is reported by the next one.
    blue().knockDown();
    // Only blue is listed: a fighter whose action did not change gives no line.
    EXPECT_EQ(runUpdates(1), "action blue StandDown cell 12\n");
}

TEST_F(RefereeTest, TracesAKnockDownByTheFlagAfterThePhase) {
    // These updates also use up the report of both fighters that a match's first update makes.
    runUpdates(181);
    ASSERT_EQ(match.phase, Fight);
    red().pos = 6;
    // The clock is counted down before the round is judged, hence 1499. Red's jump from cell 0 to
    // 6 gives no line, because its action is unchanged.
    EXPECT_EQ(runUpdates(1), "phase FlagKO round 1 red 1 blue 0 time 1499\naction blue StandDown cell 12\n");
}

}  // namespace
