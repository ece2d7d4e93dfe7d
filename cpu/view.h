// What a person sees of the game on one frame: the picture, not the record
// behind it. The computer pilot decides from these views and nothing else,
// so it cannot know a queued move, a key, the random generator or a flag the
// screen does not show.
#pragma once

#include <array>
#include <cstdint>

#include "game/state.h"

struct SeenFighter {
    int32_t cell = 0;
    int32_t action = 0;  // the pose as drawn (see seeGame)
    int32_t frame = 0;   // frames into that pose's animation
    int32_t ammo = 0;    // the gauge

    bool operator==(const SeenFighter&) const = default;
};

struct SeenBullet {
    int32_t cell = 0;
    int32_t side = 0;
    int32_t height = 0;

    bool operator==(const SeenBullet&) const = default;
};

struct View {
    // More bullets than this never fly at once in a fight (two guns of five,
    // each bullet on the lane for at most 13 frames); any beyond are not seen.
    static constexpr int maxBullets = 16;

    Scene scene = Scene::Title;  // on the title nothing below is shown
    // The announcement on screen and how far it has run, the round, the
    // stars and the clock in the whole seconds it shows.
    int32_t phase = 0;
    int32_t phaseTimer = 0;
    int32_t round = 0;
    int32_t redWins = 0;
    int32_t blueWins = 0;
    int32_t clock = 0;
    std::array<SeenFighter, 2> fighters{};  // 0 red, 1 blue
    // In the order they were fired, as a person tells them apart by how far
    // each has flown.
    std::array<SeenBullet, maxBullets> bullets{};
    int32_t bulletCount = 0;

    bool operator==(const View&) const = default;
};

// The view of `game` as its frame is drawn. A fighter's action is the one its
// picture shows: a Shot looks like standing until its bullet leaves, so it is
// seen as Stand until then.
View seeGame(const GameState& game);

// How open to a bullet a fighter looks in the picture of this action and
// frame. The frame inside a picture cannot be told from it, so a picture in
// which the rules expose the fighter on some of its frames only is Partly.
enum class Exposure : uint8_t { Covered, Partly, Open };
Exposure pictureExposure(int32_t action, int32_t frame);

// The pilot counts a fighter as exposed in a picture that is open on any of
// its frames, itself and the opponent alike: such pictures are the last of a
// step or the first of a roll, open on most of their frames.
inline bool looksExposed(int32_t action, int32_t frame) { return pictureExposure(action, frame) != Exposure::Covered; }

// The frames a clock showing `seconds` may have left: the middle of that
// second, as near as the picture tells.
int32_t framesLeftOnClock(int32_t seconds);
