// The compositor's pixel arithmetic and geometry, checked pixel by pixel in
// the headless frame buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "compose/compose.h"
#include "compose/testing.h"
#include "platform/platform.h"
#include "tests/headless_platform.h"

namespace {

using compose::BlendMode;

class Compositor : public HeadlessPlatformTest {
protected:
};

// One draw of a single-pixel image over a filled background. The screen colours dst and expected
// are 0xRRGGBB without alpha; only src carries one.
struct PixelCase {
    const char* what;
    BlendMode mode;
    int mr, mg, mb;    // modulation
    uint32_t dst;      // screen before
    uint32_t src;      // image pixel, 0xAARRGGBB
    bool transparent;  // honour the image's alpha
    uint32_t expected;
};

// In plain mode a channel becomes src * modulation / 255 * alpha / 255, plus dst * (255 - alpha) /
// 255, with each division truncating. In subtract mode the first part is taken away from dst,
// stopping at 0. Half-alpha red over green gives 255 * 128 / 255 = 128 and 255 * 127 / 255 = 127,
// hence 0x807F00. With transparency off the alpha counts as full, even when it is 0.
const PixelCase pixelCases[] = {
    {"plain copy", BlendMode::None, 255, 255, 255, 0x123456, 0xFFC86432, true, 0xC86432},
    {"plain modulated", BlendMode::None, 128, 255, 0, 0x000000, 0xFFC86432, true, 0x646400},
    {"plain half alpha mixes", BlendMode::None, 255, 255, 255, 0x00FF00, 0x80FF0000, true, 0x807F00},
    // (200*128/255)*128/255 = 50, plus 255*127/255 = 127
    {"plain alpha and modulation", BlendMode::None, 128, 128, 128, 0xFFFFFF, 0x80C8C8C8, true, 0xB1B1B1},
    {"plain alpha 0 skipped", BlendMode::None, 255, 255, 255, 0x123456, 0x00FFFFFF, true, 0x123456},
    {"plain alpha ignored without transparency", BlendMode::None, 255, 255, 255, 0x123456, 0x00ABCDEF, false, 0xABCDEF},
    {"subtract grey from white", BlendMode::Subtract, 255, 255, 255, 0xFFFFFF, 0xFF404040, true, 0xBFBFBF},
    {"subtract red side", BlendMode::Subtract, 0, 255, 255, 0xFFFFFF, 0xFFFFFFFF, true, 0xFF0000},
    {"subtract blue side", BlendMode::Subtract, 255, 255, 0, 0xFFFFFF, 0xFFFFFFFF, true, 0x0000FF},
    {"subtract loaded slot", BlendMode::Subtract, 192, 192, 192, 0xFFFFFF, 0xFFFFFFFF, true, 0x3F3F3F},
    {"subtract empty gun", BlendMode::Subtract, 0, 192, 192, 0xFFFFFF, 0xFFFFFFFF, true, 0xFF3F3F},
    {"subtract one round", BlendMode::Subtract, 0, 0, 192, 0xFFFFFF, 0xFFFFFFFF, true, 0xFFFF3F},
    {"subtract black changes nothing", BlendMode::Subtract, 255, 255, 255, 0x808080, 0xFF000000, true, 0x808080},
    {"subtract clamps at 0", BlendMode::Subtract, 255, 255, 255, 0x204060, 0xFF30FF50, true, 0x000010},
    // t = (200*100/255)*128/255 = 39; (200*128/255) = 100; 0
    {"subtract alpha and modulation", BlendMode::Subtract, 100, 255, 0, 0xFFFFFF, 0x80C8C8C8, true, 0xD89BFF},
    // (3*128/255)*200/255 truncates to 0 at the first step
    {"subtract truncates left to right", BlendMode::Subtract, 128, 128, 128, 0xFFFFFF, 0xC8030303, true, 0xFFFFFF},
    {"subtract alpha 0 skipped", BlendMode::Subtract, 255, 255, 255, 0xFFFFFF, 0x00FFFFFF, true, 0xFFFFFF},
    {"subtract whole rectangle without transparency", BlendMode::Subtract, 255, 255, 255, 0xFFFFFF, 0x00FFFFFF, false,
     0x000000},
};

TEST_F(Compositor, PixelArithmetic) {
    for (const PixelCase& c : pixelCases) {
        SCOPED_TRACE(c.what);
        // The case before leaves its own mode and modulation set. Without this reset a subtractive
        // mode would carry over to the background box, which would then not come out as c.dst.
        compose::setBlendMode(BlendMode::None, 255);
        compose::setDrawBright(255, 255, 255);
        compose::drawBox(0, 0, 4, 4, c.dst);
        const int image = platform::createImage(1, 1, &c.src);
        compose::setBlendMode(c.mode, 255);
        compose::setDrawBright(c.mr, c.mg, c.mb);
        compose::drawImage(1, 1, image, c.transparent);
        EXPECT_EQ(at(1, 1), c.expected) << std::hex << at(1, 1);
        EXPECT_EQ(at(2, 1), c.dst) << "only the image's own rectangle changes";
        platform::releaseImage(image);
    }
}

// The image is turned within its own columns, 10 to 12, so the row 1, 2, 3 reads 3, 2, 1 and the
// pixels at 9 and 13 keep the background.
TEST_F(Compositor, MirroredKeepsTheRectangle) {
    const uint32_t row[3] = {0xFF000001, 0xFF000002, 0xFF000003};
    const int image = platform::createImage(3, 1, row);
    compose::drawBox(0, 0, 20, 20, 0xFFFFFF);
    compose::drawImageMirrored(10, 10, image, true);
    EXPECT_EQ(at(9, 10), 0xFFFFFFu);
    EXPECT_EQ(at(10, 10), 3u);
    EXPECT_EQ(at(11, 10), 2u);
    EXPECT_EQ(at(12, 10), 1u);
    EXPECT_EQ(at(13, 10), 0xFFFFFFu);
}

// From (2, 3) to (5, 7) the box fills columns 2 to 4 and rows 3 to 6.
TEST_F(Compositor, BoxFarCornerIsExclusive) {
    compose::drawBox(0, 0, 20, 20, 0x000000);
    compose::drawBox(2, 3, 5, 7, 0xABCDEF);
    const struct {
        int x, y;
        uint32_t expected;
    } cases[] = {{2, 3, 0xABCDEF}, {4, 6, 0xABCDEF}, {5, 6, 0}, {4, 7, 0}, {1, 3, 0}, {2, 2, 0}};
    for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(Compositor, BoxClipsToScreenAndIgnoresEmptyOrInverted) {
    compose::drawBox(-10, -10, 900, 700, 0x010203);
    EXPECT_EQ(at(0, 0), 0x010203u);
    EXPECT_EQ(at(799, 599), 0x010203u);
    // The first box has no width and the second has its corners the wrong way round. The probe at
    // (7, 7) would turn white if the corners were put in order instead of the box being dropped.
    compose::drawBox(5, 5, 5, 9, 0xFFFFFF);
    compose::drawBox(9, 9, 5, 5, 0xFFFFFF);
    EXPECT_EQ(at(5, 5), 0x010203u);
    EXPECT_EQ(at(7, 7), 0x010203u);
}

TEST_F(Compositor, SubtractiveBoxTakesItsColourAway) {
    compose::drawBox(0, 0, 10, 10, 0xFFFFFF);
    compose::setBlendMode(BlendMode::Subtract, 255);
    compose::setDrawBright(0, 0, 0);  // boxes are not modulated
    compose::drawBox(0, 0, 5, 5, 0x40FF10);
    compose::setBlendMode(BlendMode::None, 255);
    // Channel by channel: FF - 40 = BF, FF - FF = 00 and FF - 10 = EF.
    EXPECT_EQ(at(0, 0), 0xBF00EFu);
    EXPECT_EQ(at(5, 5), 0xFFFFFFu);
}

// A 50x2 image whose pixel (x, y) holds x + 100*y.
std::vector<uint32_t> numberedPixels() {
    std::vector<uint32_t> pixels(100);
    // The index runs along the rows, so i = 53 is pixel (3, 1) and holds 103. A probed value thus
    // tells which column and row of the image reached the screen.
    for (uint32_t i = 0; i < 100; ++i) pixels[i] = 0xFF000000u | (i % 50 + 100 * (i / 50));
    return pixels;
}

// With the image at x = -35, screen column 0 shows image column 35. Mirrored, the column is 49
// minus the offset into the image: 49 - 35 = 14 there, and 49 - 9 = 40 at screen column 799 with
// the image at 790.
TEST_F(Compositor, ClipsAtEveryEdge) {
    const std::vector<uint32_t> pixels = numberedPixels();
    const int image = platform::createImage(50, 2, pixels.data());
    const uint32_t white = 0xFFFFFF;
    // The probe at (0, 11) is the pixel that follows (799, 10) in the frame buffer, where a row
    // written past the right edge would carry on.
    const struct {
        const char* what;
        int x, y;
        bool mirrored;
        int probeX, probeY;
        uint32_t expected;
    } cases[] = {
        {"negative x shows the right part", -35, 10, false, 0, 10, 35},
        {"negative x, last column", -35, 10, false, 14, 10, 49},
        {"negative x, past the image", -35, 10, false, 15, 10, white},
        {"negative x mirrored", -35, 10, true, 0, 10, 14},
        {"negative x mirrored, last column", -35, 10, true, 14, 10, 0},
        {"right edge", 790, 10, false, 799, 10, 9},
        {"right edge does not wrap", 790, 10, false, 0, 11, white},
        {"right edge mirrored", 790, 10, true, 799, 10, 40},
        {"negative y", 100, -1, false, 100, 0, 100},
        {"bottom edge", 100, 599, false, 101, 599, 1},
        {"off the left", -50, 10, false, 0, 10, white},
        {"off the bottom", 0, 600, false, 0, 599, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        compose::drawBox(0, 0, 800, 600, white);
        if (c.mirrored)
            compose::drawImageMirrored(c.x, c.y, image, true);
        else
            compose::drawImage(c.x, c.y, image, true);
        EXPECT_EQ(at(c.probeX, c.probeY), c.expected);
    }
}

TEST_F(Compositor, InvalidHandlesDrawNothing) {
    compose::drawBox(0, 0, 800, 600, 0x123456);
    compose::drawImage(0, 0, -1, true);
    compose::drawImageMirrored(0, 0, 99, false);
    int w = 7, h = 7;
    EXPECT_FALSE(platform::imageSize(-1, &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(at(0, 0), 0x123456u);
}

// A released handle stops resolving at once and the next image created takes it over, so a handle
// kept past its release can come to mean another image.
TEST_F(Compositor, ReleasedHandlesAreReusedAndSized) {
    const uint32_t pixel = 0xFFFFFFFF;
    const int a = platform::createImage(1, 1, &pixel);
    const std::vector<uint32_t> pixels = numberedPixels();
    const int b = platform::createImage(50, 2, pixels.data());
    int w = 0, h = 0;
    ASSERT_TRUE(platform::imageSize(b, &w, &h));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 2);
    platform::releaseImage(a);
    EXPECT_FALSE(platform::imageSize(a, &w, &h));
    EXPECT_EQ(platform::createImage(1, 1, &pixel), a);
}

// ---- Composed frames ------------------------------------------------------

// Frames composed one after another against the same frames drawn draw by
// draw into a buffer of the test's own, each over the one before; `between`
// runs after each composed frame.
struct ComposedCase {
    const char* what;
    std::vector<std::function<void(int image)>> frames;
    std::function<void(int image)> between = [](int) {};
    // True if the last frame must be counted as drawn whole, false if it must be composed
    // piecewise.
    bool lastDrawnWhole;
};

void whiteStage() { compose::drawBox(0, 0, 800, 600, 0xFFFFFF); }

// Takes 0x40 from each channel, white to 0xBFBFBF, and goes back to plain mode so that a
// whiteStage() after it covers the screen again.
void greySquare(int x) {
    compose::setBlendMode(BlendMode::Subtract, 255);
    compose::drawBox(x, 100, x + 40, 140, 0x404040);
    compose::setBlendMode(BlendMode::None, 255);
}

TEST_F(Compositor, ComposedFramesAreTheFramesDrawnWhole) {
    // The second case repeats identical draws, yet its pixels differ from frame to frame: with no
    // stage to cover the old square, white would go to 0xBF and then to 0x7F. Comparing the draws
    // alone would find nothing to do, so that frame has to be drawn whole.
    const std::vector<ComposedCase> cases = {
        {"a square moves over the stage",
         {[](int) { whiteStage(), greySquare(10); }, [](int) { whiteStage(), greySquare(30); }},
         [](int) {},
         false},
        {"without a stage under everything, each frame subtracts again",
         {[](int) { greySquare(10); }, [](int) { greySquare(10); }},
         [](int) {},
         true},
        {"an image released before the frame is composed still shows",
         {[](int) { whiteStage(); },
          [](int image) {
              whiteStage();
              compose::drawImage(200, 200, image, true);
              // The handle is already gone when composeFrame() runs, so the composed frame depends
              // on the pixels as they were at the draw.
              platform::releaseImage(image);
          }},
         [](int) {},
         false},
        {"a draw outside composed frames makes the next one whole",
         {[](int) { whiteStage(), greySquare(10); }, [](int) { whiteStage(), greySquare(10); }},
         [](int) { compose::drawBox(0, 0, 5, 5, 0x00FF00); },
         true},
        {"asked for, the next frame is drawn whole",
         {[](int) { whiteStage(), greySquare(10); }, [](int) { whiteStage(), greySquare(10); }},
         [](int) { compose::redrawWhole(); },
         true},
    };
    const std::vector<uint32_t> pixels = numberedPixels();
    std::vector<uint32_t> whole(800 * 600, 0);
    for (const ComposedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the first frame of each case a whole one, so that no case builds on the draws of
        // the case before.
        compose::redrawWhole();
        compose::testing::ComposeCounts before{};
        for (const auto& frame : c.frames) {
            int image = platform::createImage(50, 2, pixels.data());
            compose::testing::drawInto(whole.data());
            frame(image);
            compose::testing::drawInto(nullptr);
            // The direct pass may have released its image, so the composed pass gets a new one
            // with the same pixels.
            image = platform::createImage(50, 2, pixels.data());
            // Taken again before each composed frame and still there after the loop, so the
            // difference checked at the end covers the last frame alone.
            before = compose::testing::composeCounts();
            compose::beginFrame();
            frame(image);
            compose::composeFrame();
            EXPECT_EQ(std::memcmp(compose::frameBuffer(), whole.data(), whole.size() * sizeof(uint32_t)), 0);
            c.between(image);
            // A draw made between frames has changed the real frame buffer, so it is repeated here
            // for both to enter the next frame with the same pixels.
            compose::testing::drawInto(whole.data());
            c.between(image);
            compose::testing::drawInto(nullptr);
        }
        EXPECT_EQ(compose::testing::composeCounts().whole - before.whole, c.lastDrawnWhole ? 1 : 0);
    }
}

// present() finishes an open frame by itself: the box drawn after beginFrame() reaches the frame
// buffer without a call to composeFrame().
TEST_F(Compositor, AFrameLeftOpenIsComposedWhenPresented) {
    compose::beginFrame();
    compose::drawBox(0, 0, 800, 600, 0xABCDEF);
    EXPECT_EQ(at(0, 0), 0u) << "kept, not drawn";
    compose::present();
    EXPECT_EQ(at(0, 0), 0xABCDEFu);
}

}  // namespace
