// Fonts and outlined, unantialiased text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A font file known to be installed with the build tools.
const char* const systemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class Text : public HeadlessPlatformTest {
protected:
    void SetUp() override {
        HeadlessPlatformTest::SetUp();
        // White is the background the tests measure against: a pixel of another colour counts as
        // drawn. The base SetUp runs first.
        compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
    }

    // Returns a copy, so a picture taken earlier survives later drawing and can be compared with
    // it.
    static std::vector<uint32_t> screen() {
        const uint32_t* fb = compose::frameBuffer();
        return {fb, fb + platform::screenWidth * platform::screenHeight};
    }
};

TEST_F(Text, OutlinedGlyphsHaveOnlyTwoColours) {
    const int font = platform::createFont("DejaVu Sans", 20, 1, 2);
    ASSERT_GE(font, 0);
    compose::drawText(100, 100, "Hag", 0xFF0000, font);

    std::set<uint32_t> colours;
    // The minimums start just past the right and bottom edges, so the first drawn pixel replaces
    // them.
    int minX = 800, minY = 600, red = 0, black = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const uint32_t c = at(x, y);
            if (c == 0xFFFFFF) continue;
            colours.insert(c);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            if (c == 0xFF0000) {
                ++red;
                // A glyph pixel never touches the background: the 2-pixel
                // outline surrounds it.
                for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-2, 0}, {2, 0}})
                    EXPECT_NE(at(x + dx, y + dy), 0xFFFFFFu) << x << "," << y;
            }
            if (c == 0) ++black;
        }
    }
    // An exact set: a single blended edge pixel from antialiasing would add a third colour and
    // fail here.
    EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFF0000}));
    EXPECT_GT(red, 50);
    EXPECT_GT(black, red / 2);
    // The outline starts at most its width above and left of the text box.
    EXPECT_GE(minX, 98);
    // The text is drawn at 100, 100 and the outline is 2 wide, so 98 is the lowest coordinate
    // allowed.
    EXPECT_GE(minY, 98);
    EXPECT_LT(minX, 110);
}

TEST_F(Text, WithoutOutlineOnlyTheGlyphColour) {
    const int font = platform::createFont("DejaVu Sans", 16, 1, 0);
    ASSERT_GE(font, 0);
    compose::drawText(-3, 590, "Wrap", 0x00FF00, font);  // clipped at two edges
    std::set<uint32_t> colours;
    for (uint32_t c : screen())
        if (c != 0xFFFFFF) colours.insert(c);
    // Black would show up here if an outline width of 0 still drew an outline.
    EXPECT_EQ(colours, (std::set<uint32_t>{0x00FF00}));
}

TEST_F(Text, RepeatedAndFormattedTextDrawTheSame) {
    const int font = platform::createFont("DejaVu Sans", 20, 1, 1);
    compose::drawText(10, 10, "Round 3", 0x8080FF, font);
    // Kept from the first drawing, before the 300 other strings below go through the same font.
    const std::vector<uint32_t> once = screen();
    compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
    for (int i = 0; i < 300; ++i) compose::drawFormattedText(500, 500, 0, font, "%d", i);  // overflows the cache
    // Wipes the numbers, since the final comparison covers the whole screen and not just the area
    // of the text.
    compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
    compose::drawFormattedText(10, 10, 0x8080FF, font, "Round %d", 3);
    EXPECT_EQ(screen(), once);
}

TEST_F(Text, AddAndRemoveFontFiles) {
    testsupport::ScopedWorkDir dir;
    testsupport::writeFile("junk.ttf", "not a font at all");
    const fs::path copy = dir.path() / "mono.ttf";
    // Works on a copy in the test's own directory, so the installed font is only read.
    fs::copy_file(systemFont, copy);

    EXPECT_FALSE(platform::addFontFile("missing.ttf"));
    EXPECT_FALSE(platform::addFontFile("junk.ttf"));
    // Removing succeeds only for a file that was added: it fails here after the rejected add, and
    // again below on the second removal.
    EXPECT_FALSE(platform::removeFontFile("junk.ttf"));
    ASSERT_TRUE(platform::addFontFile(copy.c_str()));
    EXPECT_GE(platform::createFont("DejaVu Sans Mono", 20, 1, 2), 0);
    EXPECT_TRUE(platform::removeFontFile(copy.c_str()));
    EXPECT_FALSE(platform::removeFontFile(copy.c_str()));
}

TEST_F(Text, AddedFileWinsOverSubstituteUntilRemoved) {
    const std::string file = (testsupport::assetDir() / "font/FAMania/FAMania2.6.TTF").string();
    // The text is white on white, so only its outline shows; that is enough to tell two faces
    // apart. The font must be created anew for each picture, after the add or remove it is meant
    // to reflect.
    const auto picture = [](int font) {
        compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
        compose::drawText(10, 10, "25", 0xFFFFFF, font);
        return screen();
    };
    const std::vector<uint32_t> substitute = picture(platform::createFont("FAMania", 40, 1, 2));
    ASSERT_TRUE(platform::addFontFile(file.c_str()));
    const std::vector<uint32_t> own = picture(platform::createFont("FAMania", 40, 1, 2));
    EXPECT_NE(own, substitute);
    ASSERT_TRUE(platform::removeFontFile(file.c_str()));
    EXPECT_EQ(picture(platform::createFont("FAMania", 40, 1, 2)), substitute);
}

TEST_F(Text, UnknownFaceFallsBackAndBadHandlesDoNothing) {
    EXPECT_GE(platform::createFont("No Such Face 42", 12, 1, 1), 0);
    // Neither -1 nor 99 is a handle obtained here. The corner where both texts would start must
    // stay white.
    compose::drawText(0, 0, "x", 0, -1);
    compose::drawFormattedText(0, 0, 0, 99, "%s", "x");
    platform::releaseFont(-1);
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
}

TEST_F(Text, ReleasedFontDrawsNothing) {
    const int font = platform::createFont("DejaVu Sans", 20, 1, 2);
    // Drawn once while the font is alive, so that anything kept from this drawing must not
    // reappear after the release.
    compose::drawText(10, 10, "A", 0, font);
    platform::releaseFont(font);
    compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
    compose::drawText(10, 10, "A", 0, font);
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 480000 of them.
    for (uint32_t c : screen()) ASSERT_EQ(c, 0xFFFFFFu);
}

}  // namespace
