// Matches played in-process with no window and no drawing, between two pairs
// of hands: the computer at a level, or a scripted sparring partner. The
// strength benchmark and the strength test both play them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "game/state.h"

namespace duel {

class Hands {
public:
    virtual ~Hands() = default;
    // The controls for the coming frame; `game` is the state the last frame
    // left (scripted partners read it, the computer only sees its picture).
    virtual Controls press(const GameState& game) = 0;
};

// "easy", "normal", "hard": the computer at that level. The sparring
// partners, first two that stand for a player's skill: "beginner" (waits in
// cover, now and then steps forward or stands up and shoots, reloads when
// empty), "doubler" (pops up, fires twice in a row, ducks, reloads); then
// "walker" (walks to the flag), "rhythm" (stands and shoots on a fixed beat,
// reloads when empty), "hider" (stays in cover, fires low on a beat),
// "masher" (random keys). Null for an unknown name.
std::unique_ptr<Hands> makeHands(const std::string& who, int side, uint32_t seed);
const std::vector<std::string>& computerNames();
const std::vector<std::string>& sparringNames();

struct MatchResult {
    int32_t redWins = 0;
    int32_t blueWins = 0;
    uint32_t frames = 0;  // from the start key to the title again
    int32_t rounds = 0;
    bool ended = false;  // by the match result, back on the title
};

// One match from the title screen to the title screen again.
MatchResult playMatch(Hands& red, Hands& blue, uint32_t seed);

struct Tally {
    int matches = 0;
    int wins = 0;  // by the first-named hands
    int losses = 0;
    int draws = 0;
    int redWins = 0;  // matches won by whoever played red
    uint64_t frames = 0;
    uint32_t longest = 0;
    int rounds = 0;
    int unfinished = 0;  // matches that never reached their result
};

// `matches` matches of `a` against `b`, seeds from `seed` on, sides taken in
// turn (a plays red in the even-numbered ones). `threads` > 1 plays several
// at once.
Tally playSeries(const std::string& a, const std::string& b, int matches, uint32_t seed, int threads = 1);

// A match can last no longer than this: nine rounds of intro, fight and the
// longest result, and the match result.
constexpr uint32_t longestMatch = 9 * (180 + 1500 + 240) + 240 + 2;

}  // namespace duel
