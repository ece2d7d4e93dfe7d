// The whole game as one value: everything the next frame's rules read or
// write, and nothing else (no handles, no platform state, nothing shared by
// pointer). Saving a game is a copy; loading it is a copy back.
#pragma once

#include <cstdint>

#include "frame/constants.h"
#include "frame/keys.h"
#include "game/random.h"
#include "match/referee.h"

struct GameState : Battle {  // referee, players, bullets, reportedAction
    RandomGenerator random;
    Scene scene = Scene::Title;
    uint32_t frameCount = 0;  // frames run since the game began, wrapping
    KeyState keys;            // keyNow and keyPrev
    // The music pick draws from this many tracks; fixed when the game begins
    // (both machines of an online match use the host's count).
    int32_t musicTracks = 0;
};

// The state at start-up: the title screen, frame 0, the generator seeded.
GameState newGame(uint32_t seed, int32_t musicTracks);
