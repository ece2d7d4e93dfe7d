// Where every asset file goes: the slot of each sprite picture and each sound,
// by name. The loader fills the slots from these tables; the rules ask for
// sounds and the drawing picks pictures by the same names.
#pragma once

#include <array>

constexpr int charaSlotCount = 100;
constexpr int seSlotCount = 50;
constexpr int bgmSlotCount = 50;

// spriteHandles slots of the first picture of each sprite series; picture n of
// a series is in slot first + n, and slot 46 stays empty.
namespace chara {
constexpr int Stand = 0;
constexpr int Hide = 2;
constexpr int Crouch = 4;
constexpr int Shot = 6;
constexpr int Feint = 10;
constexpr int DefensiveShot = 14;
constexpr int Reload = 19;
constexpr int Step = 25;
constexpr int Rolling = 31;
constexpr int StepShot = 39;
constexpr int StandDown = 47;
constexpr int CrouchDown = 54;
constexpr int StepDown = 59;
}  // namespace chara

// soundHandles slots.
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
constexpr int Feint = 17;
constexpr int Reload = 18;
constexpr int Rolling = 19;
constexpr int Shot = 20;
constexpr int Step = 21;
constexpr int Decide = 22;
}  // namespace se

namespace catalogue {

// "image/chara/" + name + n + ".png" for n in 0..frames-1 goes to slot first + n
// (the files keep their names: the feint's pictures are "Fake").
struct SpriteSeries {
    const char* name;
    int frames;
    int firstSlot;
};

constexpr std::array<SpriteSeries, 13> spriteSeries{{
    {"Stand", 2, chara::Stand},
    {"Hide", 2, chara::Hide},
    {"Crouch", 2, chara::Crouch},
    {"Shot", 4, chara::Shot},
    {"Fake", 4, chara::Feint},
    {"DefensiveShot", 5, chara::DefensiveShot},
    {"Reload", 6, chara::Reload},
    {"Step", 6, chara::Step},
    {"Rolling", 8, chara::Rolling},
    {"StepShot", 7, chara::StepShot},
    {"StandDown", 7, chara::StandDown},
    {"CrouchDown", 5, chara::CrouchDown},
    {"StepDown", 8, chara::StepDown},
}};

constexpr int fullVolume = 255;   // the sound as it was loaded
constexpr int effectVolume = 64;  // about -6 dB

struct SoundFile {
    int slot;
    const char* path;
    int volume;
};

constexpr std::array<SoundFile, 23> soundFiles{{
    {se::FinalRound, "sound/se/voice/finalround.wav", fullVolume},
    {se::FinalRound + 1, "sound/se/voice/round1.wav", fullVolume},
    {se::FinalRound + 2, "sound/se/voice/round2.wav", fullVolume},
    {se::FinalRound + 3, "sound/se/voice/round3.wav", fullVolume},
    {se::FinalRound + 4, "sound/se/voice/round4.wav", fullVolume},
    {se::FinalRound + 5, "sound/se/voice/round5.wav", fullVolume},
    {se::FinalRound + 6, "sound/se/voice/round6.wav", fullVolume},
    {se::FinalRound + 7, "sound/se/voice/round7.wav", fullVolume},
    {se::FinalRound + 8, "sound/se/voice/round8.wav", fullVolume},
    {se::BlueWin, "sound/se/voice/bluewin.wav", fullVolume},
    {se::DoubleKO, "sound/se/voice/doubleKO.wav", fullVolume},
    {se::Fight, "sound/se/voice/fight.wav", fullVolume},
    {se::KO, "sound/se/voice/KO.wav", fullVolume},
    {se::Perfect, "sound/se/voice/perfect.wav", fullVolume},
    {se::RedWin, "sound/se/voice/redwin.wav", fullVolume},
    {se::TimeUp, "sound/se/voice/timeup.wav", fullVolume},
    {se::Empty, "sound/se/attack/empty.mp3", effectVolume},
    {se::Feint, "sound/se/attack/fake.mp3", effectVolume},
    {se::Reload, "sound/se/attack/reload.wav", effectVolume},
    {se::Rolling, "sound/se/attack/rolling.wav", effectVolume},
    {se::Shot, "sound/se/attack/shot.wav", effectVolume},
    {se::Step, "sound/se/attack/step.wav", effectVolume},
    {se::Decide, "sound/se/select/decide.wav", effectVolume},
}};

}  // namespace catalogue
