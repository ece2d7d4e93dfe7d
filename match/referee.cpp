// The referee: round phases, the fight clock, results, win counting and the
// way back to the title screen.
#include "match/referee.h"

#include "frame/constants.h"

namespace {

using lane::flagCell;
constexpr int32_t introLength = 180;
constexpr int32_t singleResultLength = 120;  // KO, FlagKO
constexpr int32_t longResultLength = 240;    // DoubleKO, TimeUp, DoubleFlagKO
constexpr int32_t matchOverLength = 240;

void reportPhase(const Referee& m, Effects& effects) {
    effects.phase(m.phase, m.round, m.redWins, m.blueWins, m.timeLeft);
}

// A fighter is reported when its action starts afresh or changes, so that
// the trace shows every move; the first frame of a match reports both.
void reportActions(Battle& b, Effects& effects) {
    for (const Side side : bothSides) {
        const size_t s = sideIndex(side);
        const Fighter& p = b.players[s];
        if (p.frame == 0 || p.action != b.reportedAction[s]) effects.action(side, p.action, p.pos);
        b.reportedAction[s] = p.action;
    }
}

void resetFighters(Fighters& players) {
    for (const Side side : bothSides) players[sideIndex(side)].resetForRound(side);
}

void makeBothInvincible(Fighters& players) { players[0].invincible = players[1].invincible = 1; }

void enterResult(Referee& m, Phase result) {
    m.phase = result;
    m.phaseTimer = 0;
}

void backToTitle(Effects& effects) {
    effects.scene(Scene::Title);
    effects.musicStop();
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
    static const char* const names[] = {"Intro",  "Fight",  "KO",           "DoubleKO",
                                        "TimeUp", "FlagKO", "DoubleFlagKO", "MatchOver"};
    return phase >= 0 && phase <= MatchOver ? names[phase] : "None";
}

int32_t clockSeconds(int32_t timeLeft) { return (timeLeft + framesPerSecond - 1) / framesPerSecond; }

void startMatch(Battle& b, Effects& effects) {
    resetFighters(b.players);
    b.players[0].ammo = b.players[1].ammo = fullGun;
    b.referee = Referee{Intro, -1, 1, 0, 0, fightFrames};
    clearBullets(b.bullets);
    b.reportedAction = {-1, -1};
    reportPhase(b.referee, effects);
}

bool updateBattle(Battle& b, const KeyState& keys, Effects& effects) {
    Referee& m = b.referee;
    ++m.phaseTimer;
    if (m.phase == Fight && m.timeLeft > 0) --m.timeLeft;

    const FighterTurn turn{keys, b.bullets, effects};
    b.players[0].update(turn);
    b.players[1].update(turn);
    updateBullets(b.bullets, b.players, effects);

    bool leaves = false;
    switch (m.phase) {
    case Intro:
        if (m.phaseTimer >= introLength) {
            m.phase = Fight;
            m.phaseTimer = 0;
            for (Fighter& p : b.players) p.frozen = p.invincible = 0;
            reportPhase(m, effects);
        }
        break;
    case Fight: m.judgeRound(b.players, effects); break;
    case MatchOver:
        if (m.phaseTimer >= matchOverLength) {
            backToTitle(effects);
            leaves = true;
        }
        break;
    default:
        if (m.phaseTimer >= resultLength(m.phase)) m.nextRound(b.players, b.bullets, effects);
        break;
    }

    // Both ways out may come in one frame; each is reported.
    if (keys.justPressed(scan::R)) {
        backToTitle(effects);
        leaves = true;
    }

    reportActions(b, effects);
    return leaves;
}

void Referee::judgeRound(Fighters& players, Effects& effects) {
    Fighter& red = players[0];
    Fighter& blue = players[1];

    if (red.pos == flagCell) {
        if (blue.pos == flagCell) {
            ++redWins;
            ++blueWins;
            enterResult(*this, DoubleFlagKO);
            makeBothInvincible(players);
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
        makeBothInvincible(players);
    } else if (blue.down != 0) {
        ++redWins;
        enterResult(*this, KO);
        makeBothInvincible(players);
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
        makeBothInvincible(players);
    }
    reportPhase(*this, effects);
}

void Referee::nextRound(Fighters& players, BulletQueue& bullets, Effects& effects) {
    if (redWins >= winsForMatch || blueWins >= winsForMatch) {
        phase = MatchOver;
        phaseTimer = 0;
        makeBothInvincible(players);
        reportPhase(*this, effects);
        return;
    }
    resetFighters(players);  // guns keep what was left in them
    ++round;
    phase = Intro;
    phaseTimer = -1;
    timeLeft = fightFrames;
    clearBullets(bullets);
    reportPhase(*this, effects);
}
