/*
 * Loads pictures, fonts, music and sounds at start-up and keeps their handles in globals.
 * `initGame` fills the handle tables and `releaseGame` empties them; in between, the play
 * functions look slots up in them. A table holds -1 where no handle was stored, and the release
 * code passes over those. While the tables are empty, before loading or after release, the play
 * calls find no slot and just write their trace line.
 */
#include "shell/assets.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>

#include "fighter/player.h"
#include "match/referee.h"
#include "platform/platform.h"
#include "shell/random.h"
#include "shell/scene.h"
#include "shell/trace.h"

std::vector<int32_t> charaGraphs;
std::vector<int32_t> seHandles;
std::vector<int32_t> bgmHandles;
int32_t bgmCount = 0;
int32_t remainGraph = -1;
int32_t flagGraph = -1;
int32_t bulletGraph = -1;
int32_t font20 = -1;
int32_t font40 = -1;
int32_t font80 = -1;

namespace {

const char* const fontPath = "font/FAMania/FAMania2.6.TTF";
const char* const fontFace = "FAMania";
const char* const musicFolder = "sound/bgm/";
// The music path is built in a 260-byte buffer, terminator included.
constexpr size_t musicPathLimit = 260;
constexpr int musicVolume = 7;
constexpr int effectVolume = 64;
constexpr int playbackBuffers = 3;

// A set fills `frames` slots in a row from `firstSlot`, so the runs must not overlap and must end
// within charaSlotCount.
struct SpriteSet {
    const char* name;
    int frames;
    int firstSlot;
};

constexpr std::array<SpriteSet, 13> spriteSets{{
    {"Stand", 2, chara::Stand},
    {"Hide", 2, chara::Hide},
    {"Crouch", 2, chara::Crouch},
    {"Shot", 4, chara::Shot},
    {"Fake", 4, chara::Fake},
    {"DefensiveShot", 5, chara::DefensiveShot},
    {"Reload", 6, chara::Reload},
    {"Step", 6, chara::Step},
    {"Rolling", 8, chara::Rolling},
    {"StepShot", 7, chara::StepShot},
    {"StandDown", 7, chara::StandDown},
    {"CrouchDown", 5, chara::CrouchDown},
    {"StepDown", 8, chara::StepDown},
}};

// The position here is the slot number `playSe` takes, so the order has to match the se::
// constants; a file put in the middle shifts the sounds after it.
constexpr std::array<const char*, 23> seFiles{{
    "sound/se/voice/finalround.wav",
    "sound/se/voice/round1.wav",
    "sound/se/voice/round2.wav",
    "sound/se/voice/round3.wav",
    "sound/se/voice/round4.wav",
    "sound/se/voice/round5.wav",
    "sound/se/voice/round6.wav",
    "sound/se/voice/round7.wav",
    "sound/se/voice/round8.wav",
    "sound/se/voice/bluewin.wav",
    "sound/se/voice/doubleKO.wav",
    "sound/se/voice/fight.wav",
    "sound/se/voice/KO.wav",
    "sound/se/voice/perfect.wav",
    "sound/se/voice/redwin.wav",
    "sound/se/voice/timeup.wav",
    "sound/se/attack/empty.mp3",
    "sound/se/attack/fake.mp3",
    "sound/se/attack/reload.wav",
    "sound/se/attack/rolling.wav",
    "sound/se/attack/shot.wav",
    "sound/se/attack/step.wav",
    "sound/se/select/decide.wav",
}};

bool endsWithIgnoringCase(const char* name, const char* suffix) {
    size_t n = std::strlen(name);
    size_t s = std::strlen(suffix);
    // Strictly longer, so a file called just ".mp3" is left out.
    return n > s && strcasecmp(name + n - s, suffix) == 0;
}

// Appends the tracks of one pattern ("*.mp3" or "*.ogg") in the order the
// directory lists them, while slots are left.
void scanMusic(const char* extension) {
    // Looked up from the working directory; if it can't be opened, no track is added and loading
    // goes on.
    DIR* dir = opendir(musicFolder);
    if (dir == nullptr) return;
    while (bgmCount < bgmSlotCount) {
        dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (!endsWithIgnoringCase(entry->d_name, extension)) continue;
        std::string path = std::string(musicFolder) + entry->d_name;
        // The folder takes 10 characters and the terminator one, so a file name of up to 249 bytes
        // fits.
        if (path.size() + 1 > musicPathLimit) continue;  // does not fit: skipped, no slot
        struct stat info {};
        // Only what is known to be a folder is skipped; if `stat` fails, the entry is still
        // loaded.
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        int32_t handle = platform::loadSound(path.c_str(), playbackBuffers);
        bgmHandles[static_cast<size_t>(bgmCount)] = handle;
        platform::setSoundVolume(musicVolume, handle);
        ++bgmCount;
    }
    closedir(dir);
}

void loadCharaGraphs() {
    charaGraphs.assign(charaSlotCount, -1);
    for (const SpriteSet& set : spriteSets) {
        for (int n = 0; n < set.frames; ++n) {
            std::string path = std::string("image/chara/") + set.name + std::to_string(n) + ".png";
            charaGraphs[static_cast<size_t>(set.firstSlot + n)] = platform::loadImage(path.c_str());
        }
    }
}

void createFonts() {
    font20 = platform::createFont(fontFace, 20, 1, 2);
    font40 = platform::createFont(fontFace, 40, 1, 2);
    font80 = platform::createFont(fontFace, 80, 1, 4);
}

void loadMusic() {
    bgmHandles.assign(bgmSlotCount, -1);
    platform::setSoundLoadMode(platform::SoundLoadMode::Stream);
    bgmCount = 0;
    // The scan appends at bgmCount, which is why that is reset first. MP3 tracks get the lower
    // numbers and Ogg tracks the slots left over.
    scanMusic(".mp3");
    scanMusic(".ogg");
}

void releaseMusic() {
    for (int32_t i = 0; i < bgmCount; ++i) {
        if (bgmHandles[static_cast<size_t>(i)] != -1) platform::releaseSound(bgmHandles[static_cast<size_t>(i)]);
    }
    std::vector<int32_t>().swap(bgmHandles);
    bgmCount = 0;
}

void loadSounds() {
    platform::setSoundLoadMode(platform::SoundLoadMode::Decode);
    seHandles.assign(seSlotCount, -1);
    for (size_t slot = 0; slot < seFiles.size(); ++slot) {
        seHandles[slot] = platform::loadSound(seFiles[slot], playbackBuffers);
    }
    // Just the run from Empty to Decide gets this volume; the other slots keep the one they were
    // loaded with.
    for (int slot = se::Empty; slot <= se::Decide; ++slot) {
        platform::setSoundVolume(effectVolume, seHandles[static_cast<size_t>(slot)]);
    }
}

void releaseSounds() {
    for (int32_t handle : seHandles) {
        if (handle != -1) platform::releaseSound(handle);
    }
    std::vector<int32_t>().swap(seHandles);
}

}  // namespace

void initGame() {
    frameCount = 0;
    scene = 0;
    gameMatch = new MATCH();
    createPlayers();
    remainGraph = platform::loadImage("image/other/remain.png");
    flagGraph = platform::loadImage("image/other/flag.png");
    loadCharaGraphs();
    bulletGraph = platform::loadImage("image/other/bullet.png");
    // The fonts are created by face name, so the font file has to be registered first; if that
    // fails, a message is shown and start-up carries on.
    if (!platform::addFontFile(fontPath)) platform::messageBox("フォント読込失敗", "");
    createFonts();
    loadMusic();
    loadSounds();
    seedRandom(startupSeed());
}

void releaseGame() {
    for (int32_t handle : charaGraphs) {
        if (handle != -1) platform::releaseImage(handle);
    }
    std::vector<int32_t>().swap(charaGraphs);
    if (!platform::removeFontFile(fontPath)) platform::messageBox("remove failure", "");
    releaseMusic();
    releaseSounds();
    destroyPlayers();
    delete gameMatch;
    gameMatch = nullptr;
}

void stopMusic() {
    trace::line("music stop");
    // Which track is playing isn't kept here, so all of them are stopped.
    for (int32_t i = 0; i < bgmCount; ++i) platform::stopSound(bgmHandles[static_cast<size_t>(i)]);
}

void playSe(int slot) {
    trace::line("sound %d", slot);
    // A slot out of range has left its trace line by now but makes no sound.
    if (slot >= 0 && static_cast<size_t>(slot) < seHandles.size()) {
        platform::playSound(seHandles[static_cast<size_t>(slot)], platform::PlayType::Background);
    }
}

void playMusic(int track) {
    trace::line("music %d", track);
    // Checked against the tracks found, not the slots: with three tracks, 0 to 2 play and 3 is
    // silent.
    if (track >= 0 && track < bgmCount) {
        platform::playSound(bgmHandles[static_cast<size_t>(track)], platform::PlayType::Loop);
    }
}
