// Sounds over SDL_mixer. A decoded sound owns a group of mixer channels, its
// playback buffers, used in turn so that a few plays can overlap; a streamed
// sound is a mixer music, and only one music sounds at a time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/handle_table.h"
#include "platform/internal.h"
#include "platform/testing.h"

namespace platform::detail {
namespace {

struct Sound {
    Mix_Chunk* chunk = nullptr;  // decoded
    Mix_Music* music = nullptr;  // streamed
    std::vector<int> channels;   // one mixer channel per playback buffer
    size_t next = 0;
    int volume = MIX_MAX_VOLUME;
};

bool audioReady = false;
SoundLoadMode loadMode = SoundLoadMode::Decode;
HandleTable<Sound> sounds;
std::vector<bool> channelTaken;  // indexed by mixer channel
int playingMusic = -1;           // handle of the sound that owns the music

// The player's volumes, in percent.
int musicPercent = 100;
int effectsPercent = 100;

int percentOf(int mixer, int percent) { return (mixer * percent + 50) / 100; }

// The music plays at its sound's volume scaled by the player's.
void applyMusicVolume() {
    if (const Sound* sound = sounds.find(playingMusic)) Mix_VolumeMusic(percentOf(sound->volume, musicPercent));
}

int channelLimit = -1;  // tests: the most channels the mixer hands out, -1 for no limit
bool shortWarned = false;

// Mix_AllocateChannels answers with the number of channels there are, which
// stays the old one when the mixer cannot get more.
int allocateChannels(int wanted) {
    if (channelLimit >= 0 && wanted > channelLimit) return Mix_AllocateChannels(-1);
    return Mix_AllocateChannels(wanted);
}

// A free mixer channel, or -1 when the mixer has no more to give.
int takeChannel() {
    for (size_t i = 0; i < channelTaken.size(); ++i) {
        if (!channelTaken[i]) {
            channelTaken[i] = true;
            return static_cast<int>(i);
        }
    }
    const int wanted = static_cast<int>(channelTaken.size()) + 1;
    const int got = allocateChannels(wanted);
    if (got < wanted) {
        if (!shortWarned)
            std::fprintf(stderr,
                         "hollowdrawn: the sound mixer has only %d channels; sounds beyond them will not all play\n",
                         got);
        shortWarned = true;
        return -1;
    }
    channelTaken.push_back(true);
    return wanted - 1;
}

void freeSound(Sound& sound, int handle) {
    for (int ch : sound.channels) {
        Mix_HaltChannel(ch);
        channelTaken[static_cast<size_t>(ch)] = false;
    }
    sound.channels.clear();
    if (sound.chunk != nullptr) Mix_FreeChunk(sound.chunk);
    if (sound.music != nullptr) {
        if (playingMusic == handle) Mix_HaltMusic();
        Mix_FreeMusic(sound.music);
    }
    if (playingMusic == handle) playingMusic = -1;
    sound.chunk = nullptr;
    sound.music = nullptr;
}

}  // namespace

// Volume v of 0..255 means 10*log10(v/255) dB of power, an amplitude of
// sqrt(v/255) of the mixer's full scale.
int mixerVolume(int volume) {
    if (volume <= 0) return 0;
    if (volume >= 255) return MIX_MAX_VOLUME;
    return static_cast<int>(std::lround(MIX_MAX_VOLUME * std::sqrt(volume / 255.0)));
}

void soundStart(bool audioOpen) {
    audioReady = audioOpen;
    loadMode = SoundLoadMode::Decode;
    sounds.clear();
    channelTaken.clear();
    playingMusic = -1;
    shortWarned = false;
    musicPercent = 100;
    effectsPercent = 100;
    if (audioReady) {
        Mix_AllocateChannels(0);
        Mix_MasterVolume(MIX_MAX_VOLUME);
    }
}

void soundShutdown() {
    sounds.forEach(freeSound);
    sounds.clear();
    channelTaken.clear();
    playingMusic = -1;
    audioReady = false;
}

}  // namespace platform::detail

namespace platform {

using namespace detail;

void setSoundLoadMode(SoundLoadMode mode) { loadMode = mode; }

int loadSound(const char* path, int buffers) {
    if (!audioReady || !decodable(path)) return -1;
    auto sound = std::make_shared<Sound>();
    if (loadMode == SoundLoadMode::Stream) {
        sound->music = Mix_LoadMUS(path);
        if (sound->music == nullptr) {
            setError(Mix_GetError());
            return -1;
        }
    } else {
        sound->chunk = Mix_LoadWAV(path);
        if (sound->chunk == nullptr) {
            setError(Mix_GetError());
            return -1;
        }
        // A sound keeps the channels it could get, none at worst: it then
        // overlaps less, or stays silent, and everything else plays.
        const int count = buffers < 1 ? 1 : buffers;
        for (int i = 0; i < count; ++i) {
            const int ch = takeChannel();
            if (ch < 0) break;
            sound->channels.push_back(ch);
        }
    }
    return sounds.add(std::move(sound));
}

void setSoundVolume(int volume, int handle) {
    Sound* sound = sounds.find(handle);
    if (sound == nullptr) return;
    sound->volume = mixerVolume(volume);
    if (sound->chunk != nullptr) Mix_VolumeChunk(sound->chunk, sound->volume);
    if (sound->music != nullptr && playingMusic == handle) applyMusicVolume();
}

void playSound(int handle, PlayType type) {
    Sound* sound = sounds.find(handle);
    if (sound == nullptr) return;
    const bool loop = type == PlayType::Loop;
    if (sound->music != nullptr) {
        Mix_HaltMusic();
        playingMusic = handle;
        applyMusicVolume();
        if (Mix_PlayMusic(sound->music, loop ? -1 : 0) != 0) playingMusic = -1;
        return;
    }
    if (sound->channels.empty()) return;
    const int ch = sound->channels[sound->next];
    sound->next = (sound->next + 1) % sound->channels.size();
    Mix_HaltChannel(ch);
    Mix_PlayChannel(ch, sound->chunk, loop ? -1 : 0);
}

void stopSound(int handle) {
    Sound* sound = sounds.find(handle);
    if (sound == nullptr) return;
    if (sound->music != nullptr) {
        if (playingMusic == handle) {
            Mix_HaltMusic();
            playingMusic = -1;
        }
        return;
    }
    for (int ch : sound->channels) Mix_HaltChannel(ch);
}

bool soundPlaying(int handle) {
    Sound* sound = sounds.find(handle);
    if (sound == nullptr) return false;
    if (sound->music != nullptr) return playingMusic == handle && Mix_PlayingMusic() != 0;
    for (int ch : sound->channels)
        if (Mix_Playing(ch) != 0) return true;
    return false;
}

void setMusicVolume(int percent) {
    musicPercent = std::clamp(percent, 0, 100);
    if (audioReady) applyMusicVolume();
}

// Mix_MasterVolume scales every channel, and never the music.
void setEffectsVolume(int percent) {
    effectsPercent = std::clamp(percent, 0, 100);
    if (audioReady) Mix_MasterVolume(percentOf(MIX_MAX_VOLUME, effectsPercent));
}

void releaseSound(int handle) {
    Sound* sound = sounds.find(handle);
    if (sound == nullptr) return;
    freeSound(*sound, handle);
    sounds.release(handle);
}

}  // namespace platform

namespace platform::testing {

int mixerVolume(int volume) { return detail::mixerVolume(volume); }

int musicMixerVolume() { return Mix_VolumeMusic(-1); }

int effectsMixerVolume() { return Mix_MasterVolume(-1); }

void limitMixerChannels(int count) { detail::channelLimit = count; }

int soundBufferCount(int handle) {
    const detail::Sound* sound = detail::sounds.find(handle);
    return sound != nullptr ? static_cast<int>(sound->channels.size()) : 0;
}

int soundNextBuffer(int handle) {
    const detail::Sound* sound = detail::sounds.find(handle);
    return sound != nullptr ? static_cast<int>(sound->next) : -1;
}

bool soundBufferPlaying(int handle, int buffer) {
    const detail::Sound* sound = detail::sounds.find(handle);
    if (sound == nullptr || buffer < 0 || static_cast<size_t>(buffer) >= sound->channels.size()) return false;
    return Mix_Playing(sound->channels[static_cast<size_t>(buffer)]) != 0;
}

}  // namespace platform::testing
