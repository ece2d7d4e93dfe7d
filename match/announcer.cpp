// The announcer's voices, as a table keyed by phase, the wins and the phase
// timer.
#include "match/announcer.h"

#include "catalogue/slots.h"

namespace {

constexpr int roundVoice = -2;  // the voice of the current round number

struct VoiceRow {
    int32_t phase;
    Wins wins;
    int32_t at;  // the phaseTimer value that plays it
    int slot;
};

// A drawn match has no voice of its own.
constexpr VoiceRow voices[] = {
    {Intro, Wins::FinalRound, 0, se::FinalRound},
    {Intro, Wins::NotFinalRound, 0, roundVoice},
    {Intro, Wins::Any, 140, se::Fight},
    {KO, Wins::Any, 0, se::KO},
    {DoubleKO, Wins::Any, 0, se::DoubleKO},
    {TimeUp, Wins::Any, 0, se::TimeUp},
    {FlagKO, Wins::Any, 0, se::KO},
    {DoubleFlagKO, Wins::Any, 0, se::DoubleKO},
    {MatchOver, Wins::RedOnly, 0, se::RedWin},
    {MatchOver, Wins::BlueOnly, 0, se::BlueWin},
};

constexpr int roundVoiceCount = 8;  // round1 .. round8 in slots 1..8

}  // namespace

bool winsMatch(Wins w, const Referee& m) {
    const bool finalRound = m.redWins == winsForMatch - 1 && m.blueWins == winsForMatch - 1;
    const bool redFive = m.redWins >= winsForMatch;
    const bool blueFive = m.blueWins >= winsForMatch;
    switch (w) {
    case Wins::Any: return true;
    case Wins::FinalRound: return finalRound;
    case Wins::NotFinalRound: return !finalRound;
    case Wins::Draw: return redFive && blueFive;
    case Wins::RedOnly: return redFive && !blueFive;
    case Wins::BlueOnly: return blueFive && !redFive;
    }
    return false;
}

int currentVoiceCue(const Referee& m) {
    for (const VoiceRow& row : voices) {
        if (row.phase != m.phase || row.at != m.phaseTimer || !winsMatch(row.wins, m)) continue;
        if (row.slot != roundVoice) return row.slot;
        // Only eight rounds can open without being the final one.
        return m.round >= 1 && m.round <= roundVoiceCount ? se::FinalRound + m.round : -1;
    }
    return -1;
}
