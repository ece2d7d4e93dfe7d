// The shipped music tracks: enough of them, in both formats the music folder
// is scanned for, of a length that loops neither too soon nor too late, and
// each one streams through the platform as the game loads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double shortestLoopSeconds = 30.0;
constexpr double longestLoopSeconds = 90.0;
// 1536 * 1024 is 1,572,864 bytes. Like the two length limits above, it is inclusive, so a track of
// exactly this size passes.
constexpr uintmax_t largestTrackBytes = 1536 * 1024;

fs::path musicDir() { return testsupport::assetDir() / "sound" / "bgm"; }

// The extension includes its dot and must match in case. The iterator throws if the folder is
// missing, and the order of the result is whatever the file system gives.
std::vector<fs::path> tracksWith(const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(musicDir()))
        if (entry.is_regular_file() && entry.path().extension() == extension) out.push_back(entry.path());
    return out;
}

std::vector<fs::path> allTracks() {
    std::vector<fs::path> out = tracksWith(".mp3");
    for (const fs::path& p : tracksWith(".ogg")) out.push_back(p);
    return out;
}

// The cast through unsigned char keeps bytes from 0x80 up from sign-extending and flooding the
// upper bits of the shifts below. Nothing here checks bounds, so callers must test the size first.
uint32_t byteAt(const std::string& b, size_t at) { return static_cast<unsigned char>(b[at]); }
uint32_t be32(const std::string& b, size_t at) {
    return byteAt(b, at) << 24 | byteAt(b, at + 1) << 16 | byteAt(b, at + 2) << 8 | byteAt(b, at + 3);
}
uint32_t le32(const std::string& b, size_t at) {
    return byteAt(b, at) | byteAt(b, at + 1) << 8 | byteAt(b, at + 2) << 16 | byteAt(b, at + 3) << 24;
}

// `ok` turns true as the parsers' last step. A rejected stream may still carry a rate or channel
// count, so test `ok` before using the other fields.
struct TrackInfo {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    double seconds = 0.0;
};

// Ogg Vorbis: rate and channels from the identification header, length from
// the granule position (samples per channel) of the last page.
TrackInfo oggInfo(const std::string& b) {
    TrackInfo info;
    if (b.size() < 64 || b.compare(0, 4, "OggS") != 0) return info;
    // An Ogg page header is 27 fixed bytes plus a segment table whose length is in byte 26. With
    // one segment the first packet starts at 28.
    const size_t packet = 27 + byteAt(b, 26);
    if (b.size() < packet + 16 || b.compare(packet, 7, "\x01vorbis") != 0) return info;
    info.channels = static_cast<int>(byteAt(b, packet + 11));
    info.rate = static_cast<int>(le32(b, packet + 12));
    // The last page is found by its capture pattern. Its granule position fills bytes 6 to 13 of
    // the page, hence the check for 14 bytes.
    const size_t last = b.rfind("OggS");
    if (last == std::string::npos || last + 14 > b.size() || info.rate <= 0) return info;
    const uint64_t granule = static_cast<uint64_t>(le32(b, last + 6)) | static_cast<uint64_t>(le32(b, last + 10)) << 32;
    // For example, a granule of 2,646,000 at 44,100 Hz is 60 seconds.
    info.seconds = static_cast<double>(granule) / info.rate;
    info.ok = true;
    return info;
}

// MPEG-1 Layer III with the encoder's Info/Xing tag in its first frame: the
// tag's frame count, priming delay and end padding give the length a gapless
// decoder plays, and so where the loop comes round.
TrackInfo mp3Info(const std::string& b) {
    TrackInfo info;
    size_t at = 0;
    // An ID3v2 size holds seven bits per byte and leaves out its own 10-byte header. Size bytes 0,
    // 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio starts at 267.
    if (b.size() > 10 && b.compare(0, 3, "ID3") == 0)
        at = 10 + (byteAt(b, 6) << 21 | byteAt(b, 7) << 14 | byteAt(b, 8) << 7 | byteAt(b, 9));
    // The 0xFE mask ignores the CRC bit, so both 0xFA and 0xFB pass as MPEG-1 Layer III.
    if (b.size() < at + 200 || byteAt(b, at) != 0xFF || (byteAt(b, at + 1) & 0xFE) != 0xFA) return info;
    static const int rates[] = {44100, 48000, 32000};
    const uint32_t rateIndex = (byteAt(b, at + 2) >> 2) & 3;
    if (rateIndex > 2) return info;
    info.rate = rates[rateIndex];
    const bool mono = (byteAt(b, at + 3) >> 6) == 3;
    info.channels = mono ? 1 : 2;
    // The tag follows the 4-byte frame header and the side information, which is 17 bytes in mono
    // and 32 otherwise.
    const size_t tag = at + 4 + (mono ? 17 : 32);
    if (b.compare(tag, 4, "Info") != 0 && b.compare(tag, 4, "Xing") != 0) return info;
    const uint32_t flags = be32(b, tag + 4);
    if ((flags & 1) == 0) return info;
    const uint32_t frames = be32(b, tag + 8);
    // Each flag bit announces an optional field before the encoder's part: frame count, byte
    // count, 100-byte seek table, quality. With all four set it starts 120 bytes after the tag.
    const size_t lame = tag + 8 + 4 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (b.size() < lame + 24 || b.compare(lame, 4, "LAME") != 0) return info;
    // Delay and padding are 12 bits each, packed into three bytes: 0x24 0x04 0x80 gives a delay of
    // 0x240 = 576 and a padding of 0x480 = 1152.
    const uint32_t delay = byteAt(b, lame + 21) << 4 | byteAt(b, lame + 22) >> 4;
    const uint32_t padding = (byteAt(b, lame + 22) & 0x0F) << 8 | byteAt(b, lame + 23);
    if (delay == 0) return info;
    // A frame holds 1152 samples per channel. With 2300 frames and the delay and padding above,
    // 2,647,872 samples remain, about 60.04 seconds at 44,100 Hz.
    info.seconds = (static_cast<double>(frames) * 1152.0 - delay - padding) / info.rate;
    info.ok = true;
    return info;
}

TEST(ShippedMusic, AtLeastThreeTracksInBothScannedFormats) {
    ASSERT_TRUE(fs::is_directory(musicDir()));
    EXPECT_GE(tracksWith(".mp3").size(), 1u);
    EXPECT_GE(tracksWith(".ogg").size(), 1u);
    EXPECT_GE(allTracks().size(), 3u);
}

TEST(ShippedMusic, EveryTrackIsStereoAt44kAndLoopsOnceEveryHalfMinuteToMinuteAndAHalf) {
    for (const fs::path& path : allTracks()) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = testsupport::readFile(path);
        const TrackInfo info = path.extension() == ".ogg" ? oggInfo(bytes) : mp3Info(bytes);
        ASSERT_TRUE(info.ok) << "not a tagged stream of its format";
        EXPECT_EQ(info.rate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_GE(info.seconds, shortestLoopSeconds);
        EXPECT_LE(info.seconds, longestLoopSeconds);
        EXPECT_LE(fs::file_size(path), largestTrackBytes);
    }
}

class ShippedMusicOnPlatform : public HeadlessPlatformTest {};

TEST_F(ShippedMusicOnPlatform, EveryTrackStreamsAndLoops) {
    platform::setSoundLoadMode(platform::SoundLoadMode::Stream);
    for (const fs::path& path : allTracks()) {
        SCOPED_TRACE(path.filename().string());
        // Each handle is released at the end of its pass, so the tracks are tried one at a time.
        const int handle = platform::loadSound(path.string().c_str(), 3);
        ASSERT_GE(handle, 0) << platform::lastError();
        platform::setSoundVolume(7, handle);
        platform::playSound(handle, platform::PlayType::Loop);
        EXPECT_TRUE(platform::soundPlaying(handle));
        platform::stopSound(handle);
        EXPECT_FALSE(platform::soundPlaying(handle));
        platform::releaseSound(handle);
    }
}

}  // namespace
