// Sound loading, playback buffers and volume, on SDL's dummy audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

using platform::PlayType;
using platform::SoundLoadMode;

// Appends the low 16 bits, low byte first, as WAV fields need; higher bits are dropped. 22050 is
// 0x5622 and goes out as 22 56.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so the four bytes come out little-endian too.
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Two seconds of a 440 Hz tone, 16-bit mono PCM: long enough to still sound
// while a test looks at it.
std::string toneWav() {
    // 44100 samples of two bytes each, so the data chunk holds 88200 bytes.
    const uint32_t rate = 22050, samples = rate * 2;
    std::string s = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of format chunk and 8 of
    // data header make 36, plus 88200 gives 88236.
    put32(s, 36 + samples * 2);
    s += "WAVEfmt ";
    put32(s, 16);
    // Format 1 is uncompressed PCM; the next 1 is the channel count. Byte rate and block size
    // below follow from these: two bytes per sample, 44100 bytes per second.
    put16(s, 1);
    put16(s, 1);
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, samples * 2);
    // The peak of 8000 stays well inside 16 bits. Negative samples pass through int16_t before
    // uint16_t, which keeps their two's complement bits; converting a negative double straight to
    // unsigned would be undefined.
    for (uint32_t i = 0; i < samples; ++i)
        put16(s, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    return s;
}

class Sound : public HeadlessPlatformTest {
protected:
    void SetUp() override {
        // The work directory is a member, so it already exists when SetUp runs and outlives the
        // test body. The tests load the tone by the relative name written here.
        HeadlessPlatformTest::SetUp();
        testsupport::writeFile("tone.wav", toneWav());
    }

    testsupport::ScopedWorkDir dir;
};

TEST_F(Sound, LoadsWavOggAndMp3InBothModes) {
    for (const char* name : {"tone.ogg", "tone.mp3"}) {
        testsupport::writeFile(name, testsupport::readFile(testsupport::sourceDir() / "tests/fixtures" / name));
    }
    // The mode is set before the loads it is meant to affect. Each handle is released inside the
    // loop, so no sound of one pass is still held in the next.
    for (const SoundLoadMode mode : {SoundLoadMode::Decode, SoundLoadMode::Stream}) {
        platform::setSoundLoadMode(mode);
        for (const char* file : {"tone.wav", "tone.ogg", "tone.mp3"}) {
            SCOPED_TRACE(file);
            const int handle = platform::loadSound(file, 3);
            ASSERT_GE(handle, 0);
            platform::playSound(handle, PlayType::Background);
            EXPECT_TRUE(platform::soundPlaying(handle));
            platform::stopSound(handle);
            EXPECT_FALSE(platform::soundPlaying(handle));
            platform::releaseSound(handle);
        }
    }
}

TEST_F(Sound, MissingOrDamagedFilesGiveNoHandle) {
    // The explicit length keeps the zero bytes: built from the bare literal, the string would end
    // after "RIFF\x10", five bytes instead of 20.
    testsupport::writeFile("damaged.wav", std::string("RIFF\x10\0\0\0WAVEjunkjunk", 20));
    testsupport::writeFile("damaged.ogg", "OggS but nothing after");
    for (const SoundLoadMode mode : {SoundLoadMode::Decode, SoundLoadMode::Stream}) {
        platform::setSoundLoadMode(mode);
        for (const char* file : {"missing.wav", "damaged.wav", "damaged.ogg"})
            EXPECT_EQ(platform::loadSound(file, 3), -1) << file;
    }
}

TEST_F(Sound, PlaysRotateThroughThreeBuffers) {
    const int handle = platform::loadSound("tone.wav", 3);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(platform::testing::soundBufferCount(handle), 3);
    // One digit per buffer, buffer 0 leftmost: "110" means the first two are sounding.
    const auto playing = [&] {
        std::string s;
        for (int b = 0; b < 3; ++b) s += platform::testing::soundBufferPlaying(handle, b) ? '1' : '0';
        return s;
    };
    // Rows build on each other, as nothing is stopped between them. The fourth play finds all
    // three buffers busy and takes buffer 0 again, leaving 1 as next; the last row's two plays
    // take 1 and 2 and wrap to 0. This counts on the tone outlasting the whole loop.
    const struct {
        int plays;
        const char* buffers;
        int next;
    } steps[] = {{0, "000", 0}, {1, "100", 1}, {1, "110", 2}, {1, "111", 0}, {1, "111", 1}, {2, "111", 0}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.plays; ++i) platform::playSound(handle, PlayType::Background);
        EXPECT_EQ(playing(), step.buffers);
        EXPECT_EQ(platform::testing::soundNextBuffer(handle), step.next);
    }
    platform::stopSound(handle);
    EXPECT_EQ(playing(), "000");
}

// A mixer that runs out of channels: each sound keeps what it got, the one
// that got none stays silent, one line says so, and freed channels are used
// again.
TEST_F(Sound, ShortChannelAllocationPlaysWhatFits) {
    // With four channels the three loads get 3, 1 and 0. The cap and the capture must both be in
    // place before the first load.
    platform::testing::limitMixerChannels(4);
    ::testing::internal::CaptureStderr();
    const int full = platform::loadSound("tone.wav", 3);
    const int partial = platform::loadSound("tone.wav", 3);
    const int none = platform::loadSound("tone.wav", 3);
    const std::string warned = ::testing::internal::GetCapturedStderr();
    // Reset before the first ASSERT, because a failed ASSERT returns at once and would leave the
    // cap of 4 set.
    platform::testing::limitMixerChannels(-1);
    ASSERT_TRUE(full >= 0 && partial >= 0 && none >= 0);
    EXPECT_EQ(platform::testing::soundBufferCount(full), 3);
    EXPECT_EQ(platform::testing::soundBufferCount(partial), 1);
    EXPECT_EQ(platform::testing::soundBufferCount(none), 0);
    // Two loads came up short, yet only one newline may appear.
    EXPECT_EQ(std::count(warned.begin(), warned.end(), '\n'), 1) << warned;
    EXPECT_NE(warned.find("4 channels"), std::string::npos) << warned;

    for (const int h : {full, partial, none}) platform::playSound(h, PlayType::Loop);
    EXPECT_TRUE(platform::soundPlaying(full));
    EXPECT_TRUE(platform::soundPlaying(partial));
    EXPECT_FALSE(platform::soundPlaying(none));
    platform::playSound(partial, PlayType::Background);  // its one buffer again
    EXPECT_TRUE(platform::soundPlaying(partial));

    // The partial sound still holds one channel, so under a cap of four the new load gets its
    // three only if the released ones are handed out again.
    platform::releaseSound(full);
    platform::testing::limitMixerChannels(4);
    const int again = platform::loadSound("tone.wav", 3);
    platform::testing::limitMixerChannels(-1);
    EXPECT_EQ(platform::testing::soundBufferCount(again), 3) << "the released sound's channels";
}

TEST_F(Sound, OneMusicAtATime) {
    platform::setSoundLoadMode(SoundLoadMode::Stream);
    const int first = platform::loadSound("tone.wav", 3);
    const int second = platform::loadSound("tone.wav", 3);
    platform::playSound(first, PlayType::Loop);
    // In stream mode starting the second track displaces the first, even though the first was
    // looping.
    platform::playSound(second, PlayType::Loop);
    EXPECT_FALSE(platform::soundPlaying(first));
    EXPECT_TRUE(platform::soundPlaying(second));
    platform::stopSound(first);  // not the one playing: no effect
    EXPECT_TRUE(platform::soundPlaying(second));
    platform::releaseSound(second);
    EXPECT_FALSE(platform::soundPlaying(second));
}

TEST_F(Sound, VolumeIsPowerInDecibels) {
    // The expected values fit 128 * sqrt(volume / 255): 64 gives 64.1 and so 64, 7 gives 21.2 and
    // so 21. Input outside 0 to 255 is clamped, as 300 and -5 show.
    const struct { int volume, mixer; } cases[] = {{255, 128}, {64, 64}, {7, 21}, {1, 8}, {0, 0}, {300, 128}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(platform::testing::mixerVolume(c.volume), c.mixer) << c.volume;
}

// The player's volumes scale what the mixer plays at: the music through the
// music's own volume (that of the track playing, also one started later),
// everything else through the mixer's master volume.
TEST_F(Sound, PlayersVolumesReachTheMixer) {
    platform::setSoundLoadMode(SoundLoadMode::Stream);
    const int music = platform::loadSound("tone.wav", 3);
    platform::setSoundVolume(7, music);  // the game's music volume: 21 of 128
    platform::playSound(music, PlayType::Loop);
    EXPECT_EQ(platform::testing::musicMixerVolume(), 21);
    EXPECT_EQ(platform::testing::effectsMixerVolume(), 128);
    // Each row sets the percentage afresh rather than scaling the last result. Results are
    // rounded: half of 21 becomes 11, and 10 percent of 128 becomes 13. Percentages are clamped to
    // 0 to 100.
    const struct {
        int percent, music, effects;
    } cases[] = {{50, 11, 64}, {0, 0, 0}, {100, 21, 128}, {10, 2, 13}, {150, 21, 128}, {-5, 0, 0}};
    for (const auto& c : cases) {
        platform::setMusicVolume(c.percent);
        platform::setEffectsVolume(c.percent);
        EXPECT_EQ(platform::testing::musicMixerVolume(), c.music) << c.percent;
        EXPECT_EQ(platform::testing::effectsMixerVolume(), c.effects) << c.percent;
    }
    // 40 percent of 21 is 8.4, hence 8; with the track's own volume raised to 255 below it is
    // 51.2, hence 51.
    platform::setMusicVolume(40);
    platform::stopSound(music);
    platform::playSound(music, PlayType::Loop);
    EXPECT_EQ(platform::testing::musicMixerVolume(), 8) << "a track started later plays at the player's volume";
    platform::setSoundVolume(255, music);
    EXPECT_EQ(platform::testing::musicMixerVolume(), 51);
}

TEST_F(Sound, NoHandleMeansNoEffect) {
    const int handle = platform::loadSound("tone.wav", 3);
    platform::releaseSound(handle);
    // Three kinds of bad handle: the value a failed load returns, one already released, and one
    // never given out. The last call in the loop also releases the freed handle a second time.
    for (const int h : {-1, handle, 1000}) {
        platform::setSoundVolume(128, h);
        platform::playSound(h, PlayType::Loop);
        platform::stopSound(h);
        EXPECT_FALSE(platform::soundPlaying(h));
        platform::releaseSound(h);
    }
}

}  // namespace
