// The referee: round phases, the fight clock, results, win counting and the
// way back to the title screen.
#include "match/referee.h"

#include "fighter/player.h"
#include "match/bullets.h"
#include "shell/assets.h"
#include "shell/keys.h"
#include "shell/scene.h"
#include "shell/trace.h"

MATCH* gameMatch = nullptr;

namespace {

constexpr int32_t flagCell = 6;
constexpr int32_t fightTime = 1500;
constexpr int32_t introLength = 180;
constexpr int32_t singleResultLength = 120;  // KO, FlagKO
constexpr int32_t longResultLength = 240;    // DoubleKO, TimeUp, DoubleFlagKO
constexpr int32_t matchOverLength = 240;
constexpr int32_t winsForMatch = 5;

// Each side's action at the end of the previous updateBattle of this match;
// -1 before the first one, so that it always reports both fighters.
int32_t reportedAction[2] = {-1, -1};

void tracePhase(const MATCH& m) {
    trace::line("phase %s round %d red %d blue %d time %d", phaseName(m.phase), m.round, m.redWins, m.blueWins,
                m.timeLeft);
}

void traceActions() {
    static const char* const sideNames[2] = {"red", "blue"};
    for (int s = 0; s < 2; ++s) {
        const PLAYER& p = *players[s];
        if (p.frame == 0 || p.action != reportedAction[s]) {
            trace::line("action %s %s cell %d", sideNames[s], actionName(p.action), p.pos);
        }
        reportedAction[s] = p.action;
    }
}

void resetFighters() {
    players[0]->resetForRound(0);
    players[1]->resetForRound(1);
}

void makeBothInvincible() { players[0]->invincible = players[1]->invincible = 1; }

void enterResult(MATCH& m, Phase result) {
    m.phase = result;
    m.phaseTimer = 0;
}

void backToTitle() {
    scene = 0;
    trace::line("scene title");
    stopMusic();
}

// How long each result phase runs before nextRound; 0 for the phases that do
// not end that way.
int32_t resultLength(int32_t phase) {
    switch (phase) {
        case KO:
        case FlagKO: return singleResultLength;
        case DoubleKO:
        case TimeUp:
        case DoubleFlagKO: return longResultLength;
        default: return 0;
    }
}

}  // namespace

const char* phaseName(int phase) {
    static const char* const names[] = {"Intro",  "Fight",        "KO",       "DoubleKO",
                                        "TimeUp", "FlagKO", "DoubleFlagKO", "MatchOver"};
    return phase >= 0 && phase <= MatchOver ? names[phase] : "None";
}

void startMatch() {
    resetFighters();
    players[0]->ammo = players[1]->ammo = fullGun;
    *gameMatch = MATCH{Intro, -1, 1, 0, 0, fightTime};
    clearBullets();
    reportedAction[0] = reportedAction[1] = -1;
    tracePhase(*gameMatch);
}

void updateBattle() {
    MATCH& m = *gameMatch;
    ++m.phaseTimer;
    if (m.phase == Fight && m.timeLeft > 0) --m.timeLeft;

    players[0]->update();
    players[1]->update();
    updateBullets();

    switch (m.phase) {
        case Intro:
            if (m.phaseTimer >= introLength) {
                m.phase = Fight;
                m.phaseTimer = 0;
                for (PLAYER* p : players) p->frozen = p->invincible = 0;
                tracePhase(m);
            }
            break;
        case Fight: m.judgeRound(); break;
        case MatchOver:
            if (m.phaseTimer >= matchOverLength) backToTitle();
            break;
        default:
            if (m.phaseTimer >= resultLength(m.phase)) m.nextRound();
            break;
    }

    if (keyJustPressed(scan::R)) backToTitle();

    traceActions();
}

void MATCH::judgeRound() {
    PLAYER& red = *players[0];
    PLAYER& blue = *players[1];

    if (red.pos == flagCell) {
        if (blue.pos == flagCell) {
            ++redWins;
            ++blueWins;
            enterResult(*this, DoubleFlagKO);
            makeBothInvincible();
        } else {
            ++redWins;
            enterResult(*this, FlagKO);
            red.invincible = 1;
            blue.knockDown();
        }
    } else if (blue.pos == flagCell) {
        ++blueWins;
        enterResult(*this, FlagKO);
        red.knockDown();
        blue.invincible = 1;
    } else if (red.down != 0) {
        if (blue.down != 0) {
            ++redWins;
            ++blueWins;
            enterResult(*this, DoubleKO);
        } else {
            ++blueWins;
            enterResult(*this, KO);
        }
        makeBothInvincible();
    } else if (blue.down != 0) {
        ++redWins;
        enterResult(*this, KO);
        makeBothInvincible();
    } else if (timeLeft > 0) {
        return;
    } else {
        // Time up: the fighter nearer the flag cell takes the round; a tie
        // gives it to both.
        const int32_t redDistance = flagCell - red.pos;
        const int32_t blueDistance = blue.pos - flagCell;
        if (redDistance <= blueDistance) ++redWins;
        if (blueDistance <= redDistance) ++blueWins;
        enterResult(*this, TimeUp);
        makeBothInvincible();
    }
    tracePhase(*this);
}

void MATCH::nextRound() {
    if (redWins >= winsForMatch || blueWins >= winsForMatch) {
        phase = MatchOver;
        phaseTimer = 0;
        makeBothInvincible();
        tracePhase(*this);
        return;
    }
    resetFighters();  // guns keep what was left in them
    ++round;
    phase = Intro;
    phaseTimer = -1;
    timeLeft = fightTime;
    clearBullets();
    tracePhase(*this);
}
