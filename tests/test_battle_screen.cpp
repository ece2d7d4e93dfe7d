/*
 * Checks what a battle shows and plays: the words and voices picked from a Referee's phase, timer,
 * score and round, and the pixels of the battle screen. One table of announcement cases serves
 * twice, for the words alone and then for how they are drawn. The drawing tests start from a white
 * screen, draw, and then probe single pixels or compare whole frames. Fonts and sound slots are
 * globals that the fixture sets up and clears again. One test steps game frames instead and reads
 * the sounds from the effects list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "fighter/bullets.h"
#include "fighter/player.h"
#include "game/advance.h"
#include "game/effect_text.h"
#include "match/announcer.h"
#include "match/referee.h"
#include "screen/announcement.h"
#include "screen/battle.h"
#include "screen/hud.h"
#include "tests/battle_fixture.h"

using battletest::clearScreen;
using battletest::pixel;
using battletest::screenCopy;
using battletest::white;

namespace {

// ---- The announcer's words ---------------------------------------------------

struct Words {
    std::string text;
    int x, y;
};

// The lines of the current announcement as they read on screen, the round
// number filled in; none when nothing is shown.
std::vector<Words> shownLines(const Referee& m) {
    std::vector<Words> lines;
    const Announcement* a = currentAnnouncement(m);
    if (a == nullptr) return lines;
    for (const AnnouncementLine& line : a->lines) {
        if (line.text == nullptr) continue;
        char text[32];
        // The line's text is the format string and the round its argument. Lines not marked
        // numbered are taken as they stand and the formatted copy is dropped. snprintf cuts off
        // after 31 characters, so a numbered line has to stay within that.
        std::snprintf(text, sizeof text, line.text, m.round);
        lines.push_back({line.numbered ? text : line.text, line.x, line.y});
    }
    return lines;
}

// The words on screen, lines joined by a space; "" when nothing is shown.
std::string shownWords(const Referee& m) {
    std::string words;
    for (const Words& line : shownLines(m)) words += (words.empty() ? "" : " ") + line.text;
    return words;
}

// Wins come before the round here, while Referee takes the round first, so the tests reorder them
// when they build one. These fields are all int32_t, so a mix-up would still compile.
struct AnnouncementCase {
    Phase phase;
    int32_t timer, redWins, blueWins, round;
    const char* words;  // "" for nothing
};

// The edges of each window in which words are shown, and which words.
const std::vector<AnnouncementCase> announcementCases = {
    {Intro, -1, 1, 0, 2, ""},
    {Intro, 0, 1, 0, 2, "ROUND 2"},
    {Intro, 59, 3, 2, 6, "ROUND 6"},
    {Intro, 60, 1, 0, 2, ""},
    {Intro, 89, 1, 0, 2, ""},
    {Intro, 90, 1, 0, 2, "READY"},
    {Intro, 129, 4, 4, 9, "READY"},
    {Intro, 130, 1, 0, 2, ""},
    {Intro, 139, 1, 0, 2, ""},
    {Intro, 140, 1, 0, 2, "FIGHT!"},
    {Intro, 179, 4, 4, 9, "FIGHT!"},
    // Four wins each is the final round, whatever its number.
    {Intro, 0, 4, 4, 9, "FINAL ROUND"},
    {Intro, 59, 4, 4, 5, "FINAL ROUND"},
    {Intro, 0, 4, 3, 8, "ROUND 8"},
    {Fight, 0, 0, 0, 1, ""},
    {Fight, 700, 2, 2, 5, ""},
    {KO, 0, 1, 0, 1, "K.O."},
    {KO, 119, 1, 0, 1, "K.O."},
    {DoubleKO, 0, 1, 1, 1, "DOUBLE K.O."},
    {DoubleKO, 239, 1, 1, 1, "DOUBLE K.O."},
    {TimeUp, 0, 1, 1, 1, "TIME UP"},
    {TimeUp, 200, 1, 1, 1, "TIME UP"},
    {FlagKO, 0, 0, 1, 1, "FLAG K.O."},
    {FlagKO, 119, 0, 1, 1, "FLAG K.O."},
    {DoubleFlagKO, 0, 1, 1, 1, "DOUBLE FLAG K.O."},
    {DoubleFlagKO, 239, 1, 1, 1, "DOUBLE FLAG K.O."},
    {MatchOver, 0, 5, 5, 9, "DRAW"},
    {MatchOver, 240, 5, 5, 9, "DRAW"},
    {MatchOver, 0, 5, 3, 8, "RED WIN"},
    {MatchOver, 240, 5, 4, 9, "RED WIN"},
    {MatchOver, 0, 2, 5, 7, "BLUE WIN"},
    {MatchOver, 133, 0, 5, 5, "BLUE WIN"},
};

TEST(Announcer, ShowsTheWordsOfThePhaseInTheirWindow) {
    for (const AnnouncementCase& c : announcementCases) {
        const Referee m{c.phase, c.timer, c.round, c.redWins, c.blueWins, 600};
        EXPECT_EQ(shownWords(m), c.words)
            << phaseName(c.phase) << " timer " << c.timer << " wins " << c.redWins << "-" << c.blueWins;
    }
}

// Each phase entry, played through every phaseTimer value it can show, and
// the voices it plays on the way.
struct CueCase {
    const char* name;
    Phase phase;
    int32_t redWins, blueWins, round;
    std::map<int32_t, int> cues;  // phaseTimer -> soundHandles slot
};

// A round's voice is in the slot of its own number, the final round's in slot 0 and the fight call
// in 11. The final round goes by the 4-4 score, so round 5 at 4-4 plays slot 0 and not 5. Flag
// endings share slots 12 and 10 with the ordinary ones, and a draw has no voice.
const std::vector<CueCase> cueCases = {
    {"RoundOne", Intro, 0, 0, 1, {{0, 1}, {140, 11}}},
    {"RoundEight", Intro, 4, 3, 8, {{0, 8}, {140, 11}}},
    {"FinalRoundNine", Intro, 4, 4, 9, {{0, 0}, {140, 11}}},
    {"FinalRoundFive", Intro, 4, 4, 5, {{0, 0}, {140, 11}}},
    {"Fight", Fight, 1, 1, 3, {}},
    {"KO", KO, 1, 0, 1, {{0, 12}}},
    {"DoubleKO", DoubleKO, 1, 1, 1, {{0, 10}}},
    {"TimeUp", TimeUp, 1, 0, 1, {{0, 15}}},
    {"FlagKO", FlagKO, 0, 1, 1, {{0, 12}}},
    {"DoubleFlagKO", DoubleFlagKO, 1, 1, 1, {{0, 10}}},
    {"RedWins", MatchOver, 5, 2, 7, {{0, 14}}},
    {"BlueWins", MatchOver, 4, 5, 9, {{0, 9}}},
    {"Draw", MatchOver, 5, 5, 9, {}},
};

// A negative cue means silence and adds no entry, so comparing whole maps catches a voice at a
// wrong time as well as a missing one. Over the 1602 timer values tried, RoundOne must yield just
// slot 1 at 0 and slot 11 at 140.
std::map<int32_t, int> cuesOver(const CueCase& c) {
    std::map<int32_t, int> cues;
    for (int32_t t = -1; t <= 1600; ++t) {
        const int cue = currentVoiceCue(Referee{c.phase, t, c.round, c.redWins, c.blueWins, 1500});
        if (cue >= 0) cues[t] = cue;
    }
    return cues;
}

TEST(Announcer, PlaysEachVoiceOnItsExactTimerValue) {
    for (const CueCase& c : cueCases) EXPECT_EQ(cuesOver(c), c.cues) << c.name;
}

// ---- Drawing ---------------------------------------------------------------

class BattleScreenTest : public battletest::DrawingTest {
protected:
    void SetUp() override {
        font20 = platform::createFont("DejaVu Sans Mono", 20, 1, 2);
        font40 = platform::createFont("DejaVu Sans Mono", 40, 1, 2);
        font80 = platform::createFont("DejaVu Sans Mono", 80, 1, 2);
        ASSERT_NE(font20, -1);
        ASSERT_NE(font40, -1);
        ASSERT_NE(font80, -1);
        soundHandles.assign(seSlotCount, -1);
        for (int s = 0; s < 2; ++s) {
            battle.players[s].resetForRound(sideAt(s));
            battle.players[s].ammo = 5;
        }
        clearScreen(white);
    }
    // These handles are globals and outlive the fixture. They go back to -1 so that a later test
    // can't pick up one released here.
    void TearDown() override {
        for (int32_t* font : {&font20, &font40, &font80}) {
            platform::releaseFont(*font);
            *font = -1;
        }
        platform::releaseImage(remainGraph);
        platform::releaseImage(flagGraph);
        remainGraph = flagGraph = -1;
        soundHandles.clear();
    }

    Battle battle{Referee{Intro, 10, 1, 0, 0, 1500}, {}, {}, {-1, -1}};
    // Refers into battle, so a test that assigns to match changes what drawBattle(battle) draws.
    Referee& match = battle.referee;
};

// Draws `expected` with the platform's text call on a white screen, the way
// the screen under test should have drawn it, and compares the two frames.
void expectSameAsText(const std::vector<uint32_t>& drawn, const std::vector<Words>& expected, uint32_t colour,
                      int font) {
    clearScreen(white);
    for (const Words& w : expected) compose::drawText(w.x, w.y, w.text.c_str(), colour, font);
    const std::vector<uint32_t> reference = screenCopy();
    EXPECT_EQ(drawn, reference);
    // The text really is there, in its colour, not just two blank frames.
    size_t inked = 0;
    for (uint32_t p : reference) inked += p == colour;
    EXPECT_GT(inked, 20u);
}

// What is drawn is exactly the current words, each line where the announcer
// places it.
TEST_F(BattleScreenTest, AnnouncementDrawsTheCurrentWordsOnTheStage) {
    for (const AnnouncementCase& c : announcementCases) {
        const Referee m{c.phase, c.timer, c.round, c.redWins, c.blueWins, 600};
        const Announcement* a = currentAnnouncement(m);
        if (a == nullptr) continue;
        SCOPED_TRACE(shownWords(m));
        clearScreen(white);
        drawAnnouncement(m);
        expectSameAsText(screenCopy(), shownLines(m), a->colour, font80);
    }
}

// 60 units of timeLeft make a second, and a part of one rounds up: 1441 / 60 is just over 24 and
// shows 25, while 1440 shows 24. At 601 the clock is still white, at 600 it is red. A single digit
// starts at x 380 instead of 357.
TEST_F(BattleScreenTest, ClockShowsSecondsRoundedUp) {
    struct Case {
        int32_t timeLeft;
        const char* shown;
        int x;
        uint32_t colour;
    };
    const Case cases[] = {
        {1500, "25", 357, 0xffffff}, {1441, "25", 357, 0xffffff}, {1440, "24", 357, 0xffffff},
        {601, "11", 357, 0xffffff},  {600, "10", 357, 0xff0000},  {541, "10", 357, 0xff0000},
        {540, "9", 380, 0xff0000},   {1, "1", 380, 0xff0000},     {0, "0", 380, 0xff0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        clearScreen(white);
        drawClock(c.timeLeft);
        expectSameAsText(screenCopy(), {{c.shown, c.x, 90}}, c.colour, font40);
    }
}

// The gauge icon: a 4x4 picture whose first column is white (one of its
// pixels fully transparent, which the gauge ignores) and the rest black, so a
// slot shows as one coloured column on its outer side.
int gaugeIcon() {
    return battletest::makeImage(4, 4, [](int x, int y) {
        if (x != 0) return 0xff000000u;
        return y == 3 ? 0x00ffffffu : 0xffffffffu;
    });
}

TEST_F(BattleScreenTest, AmmoGaugesTintSpentSlotsByWhatIsLeft) {
    remainGraph = gaugeIcon();
    constexpr uint32_t loaded = 0x3f3f3f;
    struct Case {
        int32_t redAmmo, blueAmmo;
        uint32_t redSpent, blueSpent;
    };
    // A spent slot's colour depends on the ammo left: 0xff3f3f at none, 0xffff3f at one, 0xbfbfbf
    // at two and four. With five left no slot is spent, so the 0 in those rows is never compared.
    const Case cases[] = {
        {5, 1, 0, 0xffff3f},
        {1, 0, 0xffff3f, 0xff3f3f},
        {0, 5, 0xff3f3f, 0},
        {2, 4, 0xbfbfbf, 0xbfbfbf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.redAmmo) + " and " + std::to_string(c.blueAmmo));
        clearScreen(white);
        drawAmmoGauges(c.redAmmo, c.blueAmmo);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const uint32_t redExpected = i < c.redAmmo ? loaded : c.redSpent;
            const uint32_t blueExpected = i < c.blueAmmo ? loaded : c.blueSpent;
            // Red's slots run right from x 3 and blue's run left from 733, so slot 1 is at 73 and
            // 663. With one left, it is slot 0 at the outer edge that keeps the loaded colour.
            const int redX = 3 + 70 * i;
            const int blueX = 733 - 70 * i;
            // Row 86 holds the icon's transparent pixel, which must take the tint like the other
            // three rows.
            for (int y = 83; y < 87; ++y) {
                EXPECT_EQ(pixel(redX, y), redExpected);
                EXPECT_EQ(pixel(redX + 1, y), white);
                // Blue's icons are mirrored within the same rectangle.
                EXPECT_EQ(pixel(blueX + 3, y), blueExpected);
                EXPECT_EQ(pixel(blueX + 2, y), white);
            }
            EXPECT_EQ(pixel(redX, 82), white);
            EXPECT_EQ(pixel(redX, 87), white);
        }
        EXPECT_TRUE(battletest::drawStateRestored());
    }
}

TEST_F(BattleScreenTest, WinStarsFillFromTheCentreOutward) {
    const char* star = "\xE2\x98\x85";
    // Find a pixel well inside the star's fill to probe each place with.
    clearScreen(white);
    compose::drawText(100, 100, star, 0xffff00, font20);
    int sumX = 0, sumY = 0, count = 0;
    for (int y = 95; y < 140; ++y)
        for (int x = 95; x < 140; ++x)
            if (pixel(x, y) == 0xffff00) sumX += x, sumY += y, ++count;
    // Guards the division below against a zero count. The offsets are relative to the drawing
    // origin of 100, so they can be added to the place of another star.
    ASSERT_GT(count, 10);
    const int dx = sumX / count - 100;
    const int dy = sumY / count - 100;
    // The mean position of a shape need not lie inside it, so this is confirmed before the offsets
    // are used.
    ASSERT_EQ(pixel(100 + dx, 100 + dy), 0xffff00u);

    struct Case {
        int32_t redWins, blueWins;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 5}, Case{5, 1}, Case{4, 4}}) {
        SCOPED_TRACE(std::to_string(c.redWins) + "-" + std::to_string(c.blueWins));
        clearScreen(white);
        drawWinStars(c.redWins, c.blueWins);
        // Places step 24 pixels outward from the centre. At 2-5 red lights 320 and 296 and blue
        // lights all five. The probes at 200 and 576 are one step beyond the last place on either
        // side.
        const int redX[] = {320, 296, 272, 248, 224};
        const int blueX[] = {456, 480, 504, 528, 552};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(pixel(redX[i] + dx, 140 + dy), i < c.redWins ? 0xffff00u : 0x808080u) << "red " << i;
            EXPECT_EQ(pixel(blueX[i] + dx, 140 + dy), i < c.blueWins ? 0xffff00u : 0x808080u) << "blue " << i;
        }
        // No place beyond the five.
        EXPECT_EQ(pixel(200 + dx, 140 + dy), white);
        EXPECT_EQ(pixel(576 + dx, 140 + dy), white);
    }
}

TEST_F(BattleScreenTest, LaneFlagAndPosts) {
    // The flag's transparent pixel is painted too: its whole rectangle counts.
    flagGraph = battletest::makeImage(2, 2, [](int x, int y) { return x == 1 && y == 1 ? 0x00123456u : 0xff804020u; });
    match = Referee{Fight, 50, 1, 0, 0, 900};
    drawBattle(battle);
    EXPECT_EQ(pixel(385, 422), 0x804020u);
    EXPECT_EQ(pixel(386, 423), 0x123456u);
    EXPECT_EQ(pixel(387, 422), white);
    constexpr uint32_t grey = 0xb0b0b0;
    // Thirteen cells, 56 pixels square and 60 apart: the first covers x 12 to 67 and y 467 to 522,
    // and the last starts at 732.
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        const int left = 12 + 60 * k;
        EXPECT_EQ(pixel(left, 467), grey);
        EXPECT_EQ(pixel(left + 55, 522), grey);
        EXPECT_EQ(pixel(left - 1, 490), white);
        EXPECT_EQ(pixel(left + 56, 490), white);
        EXPECT_EQ(pixel(left, 466), white);
        EXPECT_EQ(pixel(left, 523), white);
    }
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        // A post is as wide as the gap between two cells: the first gap runs from 12 + 56 = 68 to
        // 71. The thirteenth position, 788, follows the last cell and stays white.
        const int left = 68 + 60 * k;
        const uint32_t post = k < 12 ? grey : white;  // none after the last cell
        EXPECT_EQ(pixel(left, 407), post);
        EXPECT_EQ(pixel(left + 3, 462), post);
        EXPECT_EQ(pixel(left + 4, 430), white);
        EXPECT_EQ(pixel(left - 1, 430), white);
        EXPECT_EQ(pixel(left, 406), white);
        EXPECT_EQ(pixel(left, 463), white);
    }
    EXPECT_TRUE(battletest::drawStateRestored());
}

TEST(BattleFrame, AnIntroAsksForTheRoundVoiceThenFight) {
    GameState game = newGame(1, 0);
    game.scene = Scene::Battle;
    // The first advance brings the timer from -1 to 0, so the frame number equals the timer value
    // and the cues fall on frames 0 and 140.
    game.referee = Referee{Intro, -1, 2, 1, 0, 1500};
    std::string sounds;
    Effects effects;
    for (int frame = 0; frame < 180; ++frame) {
        // The same effects object is passed for each frame. If sounds from an earlier frame stayed
        // in it, their lines would repeat and the expected string would not match.
        advance(game, KeySnapshot{}, effects);
        for (const Effect& e : effects.list()) {
            if (std::holds_alternative<effect::Sound>(e)) sounds += std::to_string(frame) + " " + effectText(e) + "\n";
        }
    }
    EXPECT_EQ(sounds, "0 sound 2\n140 sound 11\n");
}

// The frame at timer -1 must equal one from a known gap, timer 60. The third frame, at 0, has to
// differ, which shows that the comparison would notice words if they were drawn.
TEST_F(BattleScreenTest, SetUpFrameOfARoundShowsNoWords) {
    remainGraph = gaugeIcon();
    match = Referee{Intro, -1, 4, 2, 1, 1500};
    drawBattle(battle);
    const std::vector<uint32_t> drawn = screenCopy();
    match.phaseTimer = 60;  // a gap of the intro: no words either
    clearScreen(white);
    drawBattle(battle);
    EXPECT_EQ(screenCopy(), drawn);
    match.phaseTimer = 0;  // "ROUND 4"
    clearScreen(white);
    drawBattle(battle);
    EXPECT_NE(screenCopy(), drawn);
}

}  // namespace
