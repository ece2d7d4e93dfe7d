/*
 * Builds the start-up state from member defaults, so equal arguments give equal games.
 */
#include "game/state.h"

GameState newGame(uint32_t seed, int32_t musicTracks) {
    GameState game;
    seedRandom(game.random, seed);
    game.musicTracks = musicTracks;
    return game;
}
