/*
 * Fills the shared handle tables with pictures, fonts, music tracks and sounds, plays through
 * them, and gives the handles back. initGame runs once before anything plays: it loads the
 * pictures, registers the font file, makes the fonts, then loads music and sounds. playEffects
 * takes a frame's requests and looks each slot or track up in those tables. A table entry of -1
 * stands for nothing loaded, and the release functions skip it. Releasing also empties the tables,
 * so a later play request finds no entry.
 */
#include "media/assets.h"

#include <string>

#include "base/os.h"
#include "base/text.h"
#include "platform/platform.h"

namespace {

const char* const fontPath = "font/FAMania/FAMania2.6.TTF";
const char* const fontFace = "FAMania";
const char* const musicFolder = "sound/bgm/";
// The music path is built in a 260-byte buffer, terminator included.
constexpr size_t musicPathLimit = 260;
constexpr int musicVolume = 7;
constexpr int playbackBuffers = 3;

// Appends the tracks of one pattern ("*.mp3" or "*.ogg") in the order the
// directory lists them, while slots are left.
void scanMusic(const char* extension) {
    for (const std::string& name : os::folderNames(musicFolder)) {
        if (bgmCount() >= bgmSlotCount) break;
        if (!endsWithIgnoringCase(name, extension)) continue;
        std::string path = std::string(musicFolder) + name;
        // The folder takes 10 characters, so a name of 249 just fits (10 + 249 + 1 = 260) and one
        // of 250 is passed over.
        if (path.size() + 1 > musicPathLimit) continue;  // does not fit: skipped, no slot
        if (os::kindOf(path) == os::FileKind::Folder) continue;
        const int32_t handle = platform::loadSound(path.c_str(), playbackBuffers);
        // Stored whatever the load returned, so a track that gave -1 keeps its number and later
        // tracks do not move down.
        musicHandles.push_back(handle);
        platform::setSoundVolume(musicVolume, handle);
    }
}

void loadCharaGraphs() {
    // Slots that no series covers stay at -1. A series with firstSlot 10 and 3 frames fills slots
    // 10 to 12 from the files numbered 0 to 2.
    spriteHandles.assign(charaSlotCount, -1);
    for (const catalogue::SpriteSeries& series : catalogue::spriteSeries) {
        for (int n = 0; n < series.frames; ++n) {
            std::string path = std::string("image/chara/") + series.name + std::to_string(n) + ".png";
            spriteHandles[static_cast<size_t>(series.firstSlot + n)] = platform::loadImage(path.c_str());
        }
    }
}

void createFonts() {
    font20 = platform::createFont(fontFace, 20, 1, 2);
    font40 = platform::createFont(fontFace, 40, 1, 2);
    font80 = platform::createFont(fontFace, 80, 1, 4);
}

void loadMusic() {
    musicHandles.clear();
    musicHandles.reserve(bgmSlotCount);
    platform::setSoundLoadMode(platform::SoundLoadMode::Stream);
    // Two passes, so MP3 tracks get the lower numbers and OGG tracks only the slots that are left.
    scanMusic(".mp3");
    scanMusic(".ogg");
}

void releaseMusic() {
    for (int32_t handle : musicHandles) {
        if (handle != -1) platform::releaseSound(handle);
    }
    // Swapping with an empty vector frees the storage too, which clear() would not promise.
    std::vector<int32_t>().swap(musicHandles);
}

void loadSounds() {
    // loadMusic left the mode at Stream, so it has to change before the first sound is loaded.
    platform::setSoundLoadMode(platform::SoundLoadMode::Decode);
    soundHandles.assign(seSlotCount, -1);
    for (const catalogue::SoundFile& file : catalogue::soundFiles) {
        soundHandles[static_cast<size_t>(file.slot)] = platform::loadSound(file.path, playbackBuffers);
    }
    // Full volume is the volume a sound loads with; only the others are set.
    for (const catalogue::SoundFile& file : catalogue::soundFiles) {
        if (file.volume != catalogue::fullVolume) {
            platform::setSoundVolume(file.volume, soundHandles[static_cast<size_t>(file.slot)]);
        }
    }
}

void releaseSounds() {
    for (int32_t handle : soundHandles) {
        if (handle != -1) platform::releaseSound(handle);
    }
    std::vector<int32_t>().swap(soundHandles);
}

void stopMusic() {
    for (int32_t handle : musicHandles) platform::stopSound(handle);
}

}  // namespace

void initGame() {
    remainGraph = platform::loadImage("image/other/remain.png");
    flagGraph = platform::loadImage("image/other/flag.png");
    loadCharaGraphs();
    bulletGraph = platform::loadImage("image/other/bullet.png");
    // createFonts asks for the face by name, so its file is registered first. A failure shows a
    // message and loading goes on.
    if (!platform::addFontFile(fontPath)) platform::messageBox("フォント読込失敗", "");
    createFonts();
    loadMusic();
    loadSounds();
}

void releaseGame() {
    for (int32_t handle : spriteHandles) {
        if (handle != -1) platform::releaseImage(handle);
    }
    std::vector<int32_t>().swap(spriteHandles);
    if (!platform::removeFontFile(fontPath)) platform::messageBox("remove failure", "");
    releaseMusic();
    releaseSounds();
}

void playEffects(const Effects& effects) {
    for (const Effect& e : effects.list()) {
        if (const auto* sound = std::get_if<effect::Sound>(&e)) {
            // The check is against the table's real size, so a request made before loading or
            // after release is dropped.
            if (sound->slot >= 0 && static_cast<size_t>(sound->slot) < soundHandles.size()) {
                platform::playSound(soundHandles[static_cast<size_t>(sound->slot)], platform::PlayType::Background);
            }
        } else if (const auto* music = std::get_if<effect::Music>(&e)) {
            if (music->track >= 0 && music->track < bgmCount()) {
                platform::playSound(musicHandles[static_cast<size_t>(music->track)], platform::PlayType::Loop);
            }
        } else if (std::holds_alternative<effect::MusicStop>(e)) {
            stopMusic();
        }
    }
}

void previewEffect() {
    if (static_cast<size_t>(se::Shot) < soundHandles.size()) {
        platform::playSound(soundHandles[static_cast<size_t>(se::Shot)], platform::PlayType::Background);
    }
}

void previewMusic(bool on) {
    if (musicHandles.empty()) return;
    if (on) {
        platform::playSound(musicHandles[0], platform::PlayType::Loop);
    } else {
        stopMusic();
    }
}
