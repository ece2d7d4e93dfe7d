// Every picture, font and sound the game uses, loaded once by initGame and
// released once by releaseGame. Slots that hold nothing hold -1.
#pragma once

#include <cstdint>
#include <vector>

constexpr int charaSlotCount = 100;
constexpr int seSlotCount = 50;
constexpr int bgmSlotCount = 50;

extern std::vector<int32_t> charaGraphs;  // empty until loadCharaGraphs
extern std::vector<int32_t> seHandles;    // empty until loadSounds
extern std::vector<int32_t> bgmHandles;   // empty until loadMusic
extern int32_t bgmCount;
extern int32_t remainGraph, flagGraph, bulletGraph;
extern int32_t font20, font40, font80;

// charaGraphs slots of the first picture of each sprite series; picture n of
// a series is in slot first + n, and slot 46 stays empty.
namespace chara {
constexpr int Stand = 0;
constexpr int Hide = 2;
constexpr int Crouch = 4;
constexpr int Shot = 6;
constexpr int Fake = 10;
constexpr int DefensiveShot = 14;
constexpr int Reload = 19;
constexpr int Step = 25;
constexpr int Rolling = 31;
constexpr int StepShot = 39;
constexpr int StandDown = 47;
constexpr int CrouchDown = 54;
constexpr int StepDown = 59;
}  // namespace chara

// seHandles slots.
namespace se {
constexpr int FinalRound = 0;  // 1..8: the round voices
constexpr int BlueWin = 9;
constexpr int DoubleKO = 10;
constexpr int Fight = 11;
constexpr int KO = 12;
constexpr int Perfect = 13;
constexpr int RedWin = 14;
constexpr int TimeUp = 15;
constexpr int Empty = 16;
constexpr int Fake = 17;
constexpr int Reload = 18;
constexpr int Rolling = 19;
constexpr int Shot = 20;
constexpr int Step = 21;
constexpr int Decide = 22;
}  // namespace se

void initGame();
void releaseGame();
void stopMusic();

// Plays slot `slot` of seHandles in the background from its start, and traces
// the request whether or not that sound loaded.
void playSe(int slot);
// Starts music track `track` looping, traced as "music <track>".
void playMusic(int track);
