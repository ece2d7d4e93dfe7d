// The shipped sounds and font keep the promises the game's screens and cues
// are built on: every sound decodes and speaks at once, and the font's cells
// are exactly one em, so a text of k characters at size N is k*N pixels wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "screen/announcement.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

// Relative to the asset folder. The tests find the file by this path but ask for the font by its
// family name, so both have to fit the shipped file.
const std::string fontFile = "font/FAMania/FAMania2.6.TTF";

// Every character any screen of the game draws: digits, the announcements,
// the title and version line, and the win star.
const char* const gameText =
    "0123456789ROUNDFINALREADYFIGHT!K.O.DOUBLETIME UPFLAGDRAWREDWINBLUEHOLLOWDRAWNVersion1.00★";

struct SoundFile {
    const char* path;
    bool callsRound;  // played at the start of an intro, before "Fight!"
};
// WAV and MP3 entries share this list. The decoding test goes through all of them, while the two
// content tests pick theirs by extension.
const SoundFile soundFiles[] = {
    {"sound/se/voice/finalround.wav", true}, {"sound/se/voice/round1.wav", true},
    {"sound/se/voice/round2.wav", true},     {"sound/se/voice/round3.wav", true},
    {"sound/se/voice/round4.wav", true},     {"sound/se/voice/round5.wav", true},
    {"sound/se/voice/round6.wav", true},     {"sound/se/voice/round7.wav", true},
    {"sound/se/voice/round8.wav", true},     {"sound/se/voice/bluewin.wav", false},
    {"sound/se/voice/doubleKO.wav", false},  {"sound/se/voice/fight.wav", false},
    {"sound/se/voice/KO.wav", false},        {"sound/se/voice/perfect.wav", false},
    {"sound/se/voice/redwin.wav", false},    {"sound/se/voice/timeup.wav", false},
    {"sound/se/attack/empty.mp3", false},    {"sound/se/attack/fake.mp3", false},
    {"sound/se/attack/reload.wav", false},   {"sound/se/attack/rolling.wav", false},
    {"sound/se/attack/shot.wav", false},     {"sound/se/attack/step.wav", false},
    {"sound/se/select/decide.wav", false},
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Decodes UTF-8 into code points. It expects complete, well-formed sequences, since it reads the
// continuation bytes without checking them or the end of the string.
std::vector<uint32_t> codePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. The star, E2 98 85, starts as 2, becomes 0x98 and ends as 0x2605.
        uint32_t cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// ------------------------------------------------------------------ WAV

struct Pcm {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Assembles the bytes by hand, so the result doesn't depend on the machine's byte order. The
// caller must know that four bytes exist at `at`.
uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Plain RIFF/WAVE with 16-bit PCM; false for anything else.
bool readWav(const std::string& bytes, Pcm* pcm) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    bool haveFormat = false;
    // Walks the chunks after the 12-byte file header. Each has a 4-byte name and a 4-byte size
    // before its body, and chunks with other names are skipped.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = le32(bytes, at + 4);
        const size_t body = at + 8;
        // Rejects a chunk that claims more bytes than the file has, which keeps the reads below
        // inside the string.
        if (body + size > bytes.size()) return false;
        if (id == "fmt ") {
            // Format tag 1 is plain PCM. The size check ensures that the field at offset 14
            // belongs to this chunk.
            if (size < 16 || le16(bytes, body) != 1) return false;
            pcm->channels = le16(bytes, body + 2);
            pcm->rate = static_cast<int>(le32(bytes, body + 4));
            pcm->bits = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            // The format chunk must come before the data, because the bit depth and channel count
            // decide whether the samples can be read. Callers may divide by `channels` after a
            // successful read.
            if (!haveFormat || pcm->bits != 16 || pcm->channels < 1) return false;
            pcm->samples.resize(size / 2);
            for (size_t i = 0; i < pcm->samples.size(); ++i)
                pcm->samples[i] = static_cast<int16_t>(le16(bytes, body + 2 * i));
            return true;
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: a body of 7 bytes
        // at 20 is followed by a chunk at 28.
        at = body + size + (size & 1);
    }
    return false;
}

// Level relative to full scale, 32768. The floor of 1 keeps the logarithm finite, so a zero sample
// reads as about -90.3 dB.
double dbfs(int sample) { return 20.0 * std::log10(std::max(1, std::abs(sample)) / 32768.0); }

// ------------------------------------------------------------------ TrueType

// Just enough of a TrueType reader to see the metrics and the character map.
class TrueType {
public:
    // Indexes the tables by tag. The directory starts at byte 12 with 16 bytes per record: tag,
    // checksum, offset, length. A table that runs past the end of the file is left out, so `has`
    // reports it as missing.
    explicit TrueType(std::string bytes) : b_(std::move(bytes)) {
        if (b_.size() < 12) return;
        const int count = u16(4);
        for (int i = 0; i < count; ++i) {
            const size_t rec = 12 + 16 * static_cast<size_t>(i);
            if (rec + 16 > b_.size()) return;
            const size_t offset = u32(rec + 8), length = u32(rec + 12);
            if (offset + length <= b_.size()) tables_[b_.substr(rec, 4)] = {offset, length};
        }
    }
    bool has(const char* tag) const { return tables_.count(tag) != 0; }
    // Throws std::out_of_range when the table is missing, so the metric readers below need a font
    // whose tables were all indexed.
    size_t at(const char* tag) const { return tables_.at(tag).first; }

    int unitsPerEm() const { return u16(at("head") + 18); }
    int ascender() const { return s16(at("hhea") + 4); }
    // Normally negative, as it lies below the baseline; hence the signed read.
    int descender() const { return s16(at("hhea") + 6); }
    int lineGap() const { return s16(at("hhea") + 8); }
    int glyphCount() const { return u16(at("maxp") + 4); }

    int advance(int glyph) const {
        // The metrics table may hold fewer entries than there are glyphs, and later glyphs then
        // share the last advance. With a single entry, each glyph reads entry 0.
        const int metrics = u16(at("hhea") + 34);
        return u16(at("hmtx") + 4 * static_cast<size_t>(std::min(glyph, metrics - 1)));
    }

    struct Box {
        int contours, xMin, yMin, xMax, yMax;
    };
    // An empty glyph (a space) has no contours and a zero box.
    Box glyphBox(int glyph) const {
        // The location table comes in two forms: 32-bit offsets, or 16-bit offsets stored halved.
        // It has one entry more than there are glyphs, so reading the end of the last glyph stays
        // within the table.
        const bool longLoca = s16(at("head") + 50) != 0;
        const size_t loca = at("loca");
        const size_t g = static_cast<size_t>(glyph);
        const size_t start = longLoca ? u32(loca + 4 * g) : 2 * static_cast<size_t>(u16(loca + 2 * g));
        const size_t end = longLoca ? u32(loca + 4 * g + 4) : 2 * static_cast<size_t>(u16(loca + 2 * g + 2));
        if (end <= start) return {0, 0, 0, 0, 0};
        const size_t p = at("glyf") + start;
        // The glyph header is the contour count and then the box. A composite glyph has a negative
        // count, so the line-box test measures it, but the ink check, which wants a count above 0,
        // accepts simple outlines.
        return {s16(p), s16(p + 2), s16(p + 4), s16(p + 6), s16(p + 8)};
    }

    // Glyph of a character from a Unicode format 4 map; 0 when it has none.
    int glyphOf(uint32_t cp) const {
        const size_t cmap = at("cmap");
        const int subtables = u16(cmap + 2);
        for (int i = 0; i < subtables; ++i) {
            const size_t rec = cmap + 4 + 8 * static_cast<size_t>(i);
            const int platformId = u16(rec), encoding = u16(rec + 2);
            const size_t sub = cmap + u32(rec + 4);
            // Platform 0 is Unicode, and platform 3 with encoding 1 is Windows Unicode. The first
            // format 4 map among them gives the final answer, even when it lacks the character.
            const bool unicode = platformId == 0 || (platformId == 3 && encoding == 1);
            if (unicode && u16(sub) == 4) return format4(sub, cp);
        }
        return 0;
    }

    std::string familyName() const {
        const size_t name = at("name");
        const int count = u16(name + 2);
        const size_t strings = name + u16(name + 4);
        for (int i = 0; i < count; ++i) {
            const size_t rec = name + 6 + 12 * static_cast<size_t>(i);
            // Takes the first Windows Unicode record with name ID 1, the font family, in whatever
            // language it is stored.
            if (u16(rec) != 3 || u16(rec + 2) != 1 || u16(rec + 6) != 1) continue;
            const size_t length = u16(rec + 8), offset = strings + u16(rec + 10);
            std::string ascii;
            // The name is UTF-16, high byte first. Keeping the low seven bits of each unit is
            // enough to compare it with an ASCII name.
            for (size_t k = 0; k + 1 < length; k += 2) ascii += static_cast<char>(u16(offset + k) & 0x7F);
            return ascii;
        }
        return {};
    }

private:
    // Looks a character up in a segment map. Format 4 covers 16-bit characters, so anything above
    // 0xFFFF has no glyph here.
    int format4(size_t sub, uint32_t cp) const {
        if (cp > 0xFFFF) return 0;
        const size_t segments = u16(sub + 6) / 2;
        // Four parallel arrays follow the 14-byte header. The extra 2 skips a reserved field
        // between the end codes and the start codes.
        const size_t ends = sub + 14, starts = ends + 2 * segments + 2;
        const size_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
        for (size_t s = 0; s < segments; ++s) {
            // Segments are sorted by end code, so the first one that ends at or after `cp` is the
            // sole candidate. If it starts beyond `cp`, the character falls into a gap.
            if (static_cast<uint32_t>(u16(ends + 2 * s)) < cp) continue;
            const uint32_t first = u16(starts + 2 * s);
            if (cp < first) return 0;
            const int delta = u16(deltas + 2 * s);
            const size_t range = u16(ranges + 2 * s);
            // The delta is added modulo 65536, so reading it unsigned does no harm: 0x41 + 0xFFC4
            // = 0x10005, which the mask turns into glyph 5.
            if (range == 0) return static_cast<int>((cp + static_cast<uint32_t>(delta)) & 0xFFFF);
            // A non-zero range offset counts from its own position in the file, not from the start
            // of the array. A stored 0 means no glyph and must stay 0, so the delta is not added
            // to it.
            const int glyph = u16(ranges + 2 * s + range + 2 * (cp - first));
            return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
        }
        return 0;
    }

    uint32_t u32(size_t p) const {
        return p + 4 <= b_.size() ? static_cast<uint32_t>(u16(p)) << 16 | static_cast<uint32_t>(u16(p + 2)) : 0;
    }
    // TrueType numbers are stored high byte first. A read past the end gives 0 instead of touching
    // memory outside the string, and `u32` and `s16` build on this.
    int u16(size_t p) const {
        return p + 2 <= b_.size() ? static_cast<unsigned char>(b_[p]) << 8 | static_cast<unsigned char>(b_[p + 1]) : 0;
    }
    // Narrowing to 16 bits restores the sign: 0xFF38 becomes -200.
    int s16(size_t p) const { return static_cast<int16_t>(static_cast<uint16_t>(u16(p))); }

    std::string b_;
    std::map<std::string, std::pair<size_t, size_t>> tables_;
};

// Reads and parses the file anew on each call, so the tests share no font state.
TrueType shippedFont() { return TrueType(testsupport::readFile(testsupport::assetDir() / fontFile)); }

// ------------------------------------------------------------------ font file

TEST(ShippedFont, IsTheFamilyTheGameAsksFor) {
    const TrueType font = shippedFont();
    // These are the tables the other readers look up with `at`, which throws on a missing one;
    // here a missing table is named instead.
    for (const char* tag : {"head", "hhea", "hmtx", "maxp", "cmap", "loca", "glyf", "name"})
        ASSERT_TRUE(font.has(tag)) << "missing table " << tag;
    EXPECT_EQ(font.familyName(), "FAMania");
}

TEST(ShippedFont, LineBoxIsExactlyTheEmSquare) {
    const TrueType font = shippedFont();
    const int em = font.unitsPerEm();
    ASSERT_GT(em, 0);
    EXPECT_EQ(em % 8, 0) << "an 8x8 grid needs whole units per pixel";
    // The descender is negative, so the subtraction adds its depth: 896 - (-128) = 1024, for
    // example. Together with a zero line gap this makes a line as tall as the em.
    EXPECT_EQ(font.ascender() - font.descender(), em);
    EXPECT_EQ(font.lineGap(), 0);
    for (int g = 0; g < font.glyphCount(); ++g) {
        const TrueType::Box box = font.glyphBox(g);
        if (box.contours == 0) continue;
        SCOPED_TRACE("glyph " + std::to_string(g));
        EXPECT_GE(box.xMin, 0);
        EXPECT_LE(box.xMax, em);
        EXPECT_GE(box.yMin, font.descender());
        EXPECT_LE(box.yMax, font.ascender());
    }
}

TEST(ShippedFont, EveryGlyphAdvancesOneEm) {
    const TrueType font = shippedFont();
    for (int g = 0; g < font.glyphCount(); ++g) EXPECT_EQ(font.advance(g), font.unitsPerEm()) << "glyph " << g;
}

TEST(ShippedFont, DrawsEveryCharacterOfTheGameAndAllPrintableAscii) {
    const TrueType font = shippedFont();
    std::vector<uint32_t> wanted = codePoints(gameText);
    for (uint32_t c = 0x20; c <= 0x7E; ++c) wanted.push_back(c);
    for (uint32_t cp : wanted) {
        SCOPED_TRACE("U+" + std::to_string(cp));
        const int glyph = font.glyphOf(cp);
        // Glyph 0 is the font's placeholder for missing characters, so a mapped character must
        // give a higher number.
        ASSERT_GT(glyph, 0);
        EXPECT_EQ(font.advance(glyph), font.unitsPerEm());
        if (cp != ' ') {
            EXPECT_GT(font.glyphBox(glyph).contours, 0) << "no ink";
        }
    }
    // Ties the star written in this source to U+2605, which also exercises the three-byte branch
    // of `codePoints`.
    EXPECT_EQ(font.glyphOf(0x2605), font.glyphOf(codePoints("★")[0]));
}

// ------------------------------------------------------------------ through the platform

class ShippedAssetsOnPlatform : public HeadlessPlatformTest {};

struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;  // right and bottom exclusive
};

// Where text of one colour landed on a black screen.
Ink inkOf(const char* text, int font, int x, int y) {
    constexpr uint32_t colour = 0xFFFF00;
    compose::drawBox(0, 0, platform::screenWidth, platform::screenHeight, 0x000000);
    compose::drawText(x, y, text, colour, font);
    const uint32_t* frame = compose::frameBuffer();
    // Starts inside out, so the first matching pixel sets all four sides. If nothing matches, left
    // and top stay at the screen size and right and bottom at 0.
    Ink ink{platform::screenWidth, platform::screenHeight, 0, 0};
    for (int py = 0; py < platform::screenHeight; ++py) {
        for (int px = 0; px < platform::screenWidth; ++px) {
            // The mask drops the top byte of the pixel. Only the exact text colour counts, so
            // pixels of another shade, such as a blended edge, don't widen the box.
            if ((frame[py * platform::screenWidth + px] & 0xFFFFFF) != colour) continue;
            ink.left = std::min(ink.left, px);
            ink.top = std::min(ink.top, py);
            ink.right = std::max(ink.right, px + 1);
            ink.bottom = std::max(ink.bottom, py + 1);
        }
    }
    return ink;
}

TEST_F(ShippedAssetsOnPlatform, FontOpensAtTheGameSizesWithOneCellPerCharacter) {
    const std::string path = (testsupport::assetDir() / fontFile).string();
    ASSERT_TRUE(platform::addFontFile(path.c_str())) << platform::lastError();
    struct Size {
        int size, outline;
    };
    // The sizes are paired with their outline widths. At size 40, one "8" must end by x 140, and
    // three must end exactly 80 pixels further right than one.
    for (Size s : {Size{20, 2}, Size{40, 2}, Size{80, 4}}) {
        SCOPED_TRACE("size " + std::to_string(s.size));
        const int font = platform::createFont("FAMania", s.size, 1, s.outline);
        ASSERT_GE(font, 0);
        // "8" inks the top row of its cell; each further "8" moves the ink's
        // right edge by exactly one size, and nothing spills out of the line.
        const Ink one = inkOf("8", font, 100, 200);
        EXPECT_EQ(one.left, 100);
        EXPECT_EQ(one.top, 200);
        EXPECT_LE(one.right, 100 + s.size);
        EXPECT_LE(one.bottom, 200 + s.size);
        for (int count = 2; count <= 5; ++count) {
            const Ink many = inkOf(std::string(static_cast<size_t>(count), '8').c_str(), font, 100, 200);
            EXPECT_EQ(many.left, one.left);
            EXPECT_EQ(many.right, one.right + (count - 1) * s.size) << count << " characters";
            EXPECT_EQ(many.top, one.top);
            EXPECT_EQ(many.bottom, one.bottom);
        }
    }
    EXPECT_TRUE(platform::removeFontFile(path.c_str()));
}

// Every announcement the announcer can show, in the game's own font at the
// place the announcer puts it, lies on the stage between the black bands.
TEST_F(ShippedAssetsOnPlatform, EveryAnnouncementFitsTheStage) {
    const std::string path = (testsupport::assetDir() / fontFile).string();
    ASSERT_TRUE(platform::addFontFile(path.c_str()));
    const int font80 = platform::createFont("FAMania", 80, 1, 4);
    ASSERT_GE(font80, 0);
    struct Wins {
        int32_t red, blue;
    };
    int lines = 0;
    // Relies on the phases being consecutive numbers from `Intro` to `MatchOver`. Each is tried
    // with three timers and five scores, 15 states in all.
    for (int32_t phase = Intro; phase <= MatchOver; ++phase) {
        for (int32_t timer : {0, 90, 140}) {
            // Level scores, red ahead and blue ahead are all covered, so that text which depends
            // on the winner gets measured too.
            for (Wins w : {Wins{0, 0}, Wins{4, 4}, Wins{5, 3}, Wins{3, 5}, Wins{5, 5}}) {
                const Referee m{phase, timer, 8, w.red, w.blue, 600};  // round 8: the widest number shown
                const Announcement* a = currentAnnouncement(m);
                if (a == nullptr) continue;
                for (const AnnouncementLine& line : a->lines) {
                    if (line.text == nullptr) continue;
                    char text[32];
                    // The line is a format string, and the round number fills its placeholder. A
                    // text without one ignores the extra argument.
                    std::snprintf(text, sizeof text, line.text, m.round);
                    SCOPED_TRACE(text);
                    const Ink ink = inkOf(text, font80, line.x, line.y);
                    EXPECT_GT(ink.left, 0);
                    EXPECT_LT(ink.right, platform::screenWidth);
                    // The stage runs from y 75 up to 525. `bottom` is exclusive, so ink on row 524
                    // gives 525 and still fits.
                    EXPECT_GE(ink.top, 75);
                    EXPECT_LE(ink.bottom, 525);
                    ++lines;
                }
            }
        }
    }
    // Keeps the test from passing with nothing drawn. The counter adds up measured lines, not
    // distinct texts, so the same announcement counts again for another score or timer.
    EXPECT_GE(lines, 11);
}

TEST_F(ShippedAssetsOnPlatform, EverySoundDecodes) {
    platform::setSoundLoadMode(platform::SoundLoadMode::Decode);
    for (const SoundFile& file : soundFiles) {
        const std::string path = (testsupport::assetDir() / file.path).string();
        const int handle = platform::loadSound(path.c_str(), 3);
        // EXPECT rather than ASSERT, so that one sound that fails to load is reported and the rest
        // are still tried.
        EXPECT_GE(handle, 0) << file.path << ": " << platform::lastError();
        platform::releaseSound(handle);
    }
}

// ------------------------------------------------------------------ WAV content

TEST(ShippedSounds, WavesSpeakAtOnceAndPeakNearFullScale) {
    // Speech counts as started at the first sample of at least -40 dB, an absolute value of 328 or
    // more. At 44,100 Hz the 5 ms limit allows 220 whole frames before it.
    constexpr double onsetDb = -40.0;
    constexpr double onsetWithinSeconds = 0.005;
    // The round call must be over before "Fight!" 140 frames of 17 ms later.
    constexpr double roundCallSeconds = 2.3;
    for (const SoundFile& file : soundFiles) {
        const std::string name = file.path;
        if (!endsWith(name, ".wav")) continue;
        SCOPED_TRACE(name);
        Pcm pcm;
        ASSERT_TRUE(readWav(testsupport::readFile(testsupport::assetDir() / name), &pcm));
        EXPECT_EQ(pcm.rate, 44100);
        ASSERT_FALSE(pcm.samples.empty());

        // The sample count stands for "not found yet". If no sample reaches the threshold, the
        // onset becomes the full length of the sound.
        size_t first = pcm.samples.size();
        int peak = 0;
        for (size_t i = 0; i < pcm.samples.size(); ++i) {
            const int s = pcm.samples[i];
            if (first == pcm.samples.size() && dbfs(s) >= onsetDb) first = i;
            peak = std::max(peak, std::abs(s));
        }
        // Samples are interleaved, so the integer division turns a sample index into a frame
        // index: in stereo, index 441 is frame 220, about 4.99 ms.
        const double onset = static_cast<double>(first / static_cast<size_t>(pcm.channels)) / pcm.rate;
        EXPECT_LE(onset, onsetWithinSeconds) << "leading silence";
        // -3 dB corresponds to a peak of 23,198 or more. The next check turns away both 32767 and
        // -32768, whose absolute value is 32768.
        EXPECT_GE(dbfs(peak), -3.0) << "too quiet";
        EXPECT_LT(peak, 32767) << "clipped";

        const double seconds = static_cast<double>(pcm.samples.size()) / pcm.channels / pcm.rate;
        if (file.callsRound) {
            EXPECT_LT(seconds, roundCallSeconds);
        }
    }
}

TEST(ShippedSounds, Mp3sAreMpegAudioWithTheirGaplessTag) {
    for (const SoundFile& file : soundFiles) {
        const std::string name = file.path;
        if (!endsWith(name, ".mp3")) continue;
        SCOPED_TRACE(name);
        const std::string bytes = testsupport::readFile(testsupport::assetDir() / name);
        // Must be an ASSERT: the byte reads and the 200-byte search below need this much data.
        ASSERT_GE(bytes.size(), 200u);
        // A frame sync at the start, then the encoder's tag in that first
        // frame: it tells the decoder how many priming samples to skip, which
        // keeps the sound starting on its first sample.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
        // The sync is eleven set bits: all of the first byte and the top three of the second.
        // Since it must sit at byte 0, a file with an ID3 tag in front fails here, although the
        // music parser would skip one.
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
        // The tag's offset depends on the channel layout, so the first 200 bytes are searched
        // instead of one fixed place.
        const std::string head = bytes.substr(0, 200);
        EXPECT_TRUE(head.find("Info") != std::string::npos || head.find("Xing") != std::string::npos);
    }
}

}  // namespace
