// Showing frames in a window: the choice of path, the rows that reach the
// window, letterboxing and scaling, on SDL's dummy video driver, whose window
// frame buffer a test can read back. It has no GL, so the machine's choice is
// the surface path, as on any machine without a GPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/test_support.h"

using testsupport::ScopedEnv;

namespace {

using platform::testing::Area;

struct Window {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

Window readWindow() {
    Window w;
    EXPECT_TRUE(platform::testing::windowPixels(w.pixels, &w.width, &w.height));
    return w;
}

std::vector<uint32_t> currentFrame() {
    return std::vector<uint32_t>(compose::frameBuffer(), compose::frameBuffer() + 800 * 600);
}

// Every pixel different from its neighbours, so that a pixel taken from the
// wrong place shows.
void drawPattern(uint32_t seed) {
    for (int y = 0; y < 600; y += 4)
        for (int x = 0; x < 800; x += 4)
            compose::drawBox(x, y, x + 4, y + 4,
                             (static_cast<uint32_t>(x * 2654435761u) ^ (y * 40503u) ^ seed) & 0xFFFFFF);
}

class WindowTest : public ::testing::Test {
protected:
    void open(const char* path) {
        present_.emplace("HOLLOWDRAWN_PRESENT", path);
        platform::InitOptions options;
        options.windowed = true;
        ASSERT_EQ(platform::init(options), 0);
        ASSERT_EQ(platform::pumpMessages(), 0);
    }
    void TearDown() override { platform::end(); }

    // Presents and returns what was sent to the window.
    static std::vector<Area> show() {
        compose::present();
        return platform::testing::lastWindowUpdate();
    }
    static void pump() { ASSERT_EQ(platform::pumpMessages(), 0); }

    ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
    std::optional<ScopedEnv> present_;
};

TEST(PresentChoice, SoftwareRasterizersByName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"zink (llvmpipe (LLVM 15.0.7, 256 bits))", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
        {"SVGA3D; build: RELEASE; LLVM;", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::testing::softwareRasterizer(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

TEST_F(WindowTest, PathFollowsTheMachineUnlessForced) {
    const struct {
        const char* asked;
        const char* shown;
        bool complaint;
    } cases[] = {{nullptr, "surface", false},   {"auto", "surface", false},    {"", "surface", false},
                 {"texture", "texture", false}, {"surface", "surface", false}, {"gpu", "surface", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "unset");
        ::testing::internal::CaptureStderr();
        open(c.asked);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(platform::presentPath(), c.shown);
        EXPECT_EQ(err.find("HOLLOWDRAWN_PRESENT=gpu") != std::string::npos, c.complaint) << err;
        platform::end();
        EXPECT_STREQ(platform::presentPath(), c.shown) << "still known after end";
    }
}

TEST_F(WindowTest, OnlyChangedRowsReachTheWindow) {
    open("surface");
    drawPattern(1);
    EXPECT_EQ(show(), (std::vector<Area>{{0, 0, 800, 600}})) << "the first frame whole";
    EXPECT_EQ(readWindow().pixels, currentFrame());
    EXPECT_TRUE(show().empty()) << "nothing changed, nothing sent";

    compose::drawBox(100, 200, 150, 220, 0x123456);
    EXPECT_EQ(show(), (std::vector<Area>{{100, 200, 50, 20}}));
    // Corners of the frame, and changes a few rows apart, which are joined.
    compose::drawBox(0, 0, 1, 1, 0xABCDEF);
    compose::drawBox(799, 599, 800, 600, 0xABCDEF);
    compose::drawBox(300, 300, 310, 301, 0x010101);
    compose::drawBox(500, 306, 520, 308, 0x010101);
    EXPECT_EQ(show(), (std::vector<Area>{{0, 0, 1, 1}, {300, 300, 220, 8}, {799, 599, 1, 1}}));
    EXPECT_EQ(readWindow().pixels, currentFrame());

    drawPattern(2);  // everything changes
    EXPECT_EQ(show(), (std::vector<Area>{{0, 0, 800, 600}}));
    EXPECT_EQ(readWindow().pixels, currentFrame());
}

TEST_F(WindowTest, UncoveredWindowIsSentWholeWithoutRepainting) {
    open("surface");
    drawPattern(3);
    show();
    platform::testing::exposeWindow();
    pump();
    EXPECT_EQ(show(), (std::vector<Area>{{0, 0, 800, 600}}));
    EXPECT_TRUE(show().empty());
}

// The view where SDL's logical size puts it, black bars around it, and
// frames painted change by change the same as one painted whole.
TEST_F(WindowTest, ResizedWindowIsLetterboxedAndKeptUpToDate) {
    const struct {
        int width, height;
        Area view;
    } sizes[] = {
        {1280, 800, {107, 0, 1066, 800}},  // wider than 4:3: bars left and right
        {600, 800, {0, 175, 600, 450}},    // taller: bars above and below
        {400, 300, {0, 0, 400, 300}},      // smaller: every other pixel
        {1601, 1200, {0, 0, 1600, 1200}},  // a bar one column wide
        {801, 600, {0, 0, 800, 600}},
    };
    open("surface");
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        drawPattern(static_cast<uint32_t>(s.width));
        platform::testing::resizeWindow(s.width, s.height);
        pump();
        EXPECT_EQ(show(), (std::vector<Area>{{0, 0, s.width, s.height}}));
        const Window w = readWindow();
        ASSERT_EQ(w.width, s.width);
        ASSERT_EQ(w.height, s.height);
        const Area& v = s.view;
        const std::vector<uint32_t> frame = currentFrame();
        auto frameAt = [&](int x, int y) { return frame[static_cast<size_t>(y) * 800 + x]; };
        EXPECT_EQ(w.at(v.x, v.y), frameAt(0, 0));
        EXPECT_EQ(w.at(v.x + v.w - 1, v.y + v.h - 1), frameAt(799, 599));
        EXPECT_EQ(w.at(v.x + v.w / 2, v.y + v.h / 2), frameAt(400, 300)) << "centre";
        for (int y = 0; y < w.height; y += 7)
            for (int x = 0; x < w.width; x += 5) {
                const bool inView = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
                if (!inView) {
                    ASSERT_EQ(w.at(x, y), 0u) << x << "," << y;
                }
            }

        // Change by change...
        for (int step = 0; step < 12; ++step) {
            compose::drawBox(step * 61 % 790, step * 47 % 590, step * 61 % 790 + 3 + step, step * 47 % 590 + 1 + step,
                             0x111111u * static_cast<uint32_t>(step + 1));
            show();
        }
        const Window changed = readWindow();
        // ...against the whole frame painted afresh.
        platform::testing::resizeWindow(640, 480);
        pump();
        show();
        platform::testing::resizeWindow(s.width, s.height);
        pump();
        show();
        EXPECT_TRUE(changed.pixels == readWindow().pixels);
    }
}

TEST_F(WindowTest, RowsThatNoWindowPixelShowsSendNothing) {
    open("surface");
    platform::testing::resizeWindow(400, 300);  // window row y shows frame row 2y+1
    pump();
    drawPattern(4);
    show();
    compose::drawBox(0, 10, 800, 11, 0xFF0000);
    EXPECT_TRUE(show().empty());
    compose::drawBox(0, 11, 800, 12, 0xFF0000);
    EXPECT_EQ(show(), (std::vector<Area>{{0, 5, 400, 1}}));
}

TEST_F(WindowTest, AltEnterToFullScreenAndBack) {
    open("surface");
    drawPattern(5);
    show();
    platform::testing::pressAltEnter();
    pump();
    const std::vector<Area> full = show();
    ASSERT_EQ(full.size(), 1u);
    EXPECT_GT(full[0].w, 800) << "the dummy display's desktop is larger than the window";
    EXPECT_EQ(readWindow().width, full[0].w);

    platform::testing::pressAltEnter();
    pump();
    EXPECT_EQ(show(), (std::vector<Area>{{0, 0, 800, 600}}));
    EXPECT_EQ(readWindow().pixels, currentFrame());
}

// The Enter of Alt+Enter is no press of Enter, for the menu, however late
// the window system lets it go; the screen can also be switched by call.
TEST_F(WindowTest, TheEnterOfAltEnterIsNoKeyOfItsOwn) {
    open("surface");
    auto enterDown = [] {
        uint8_t keys[256];
        platform::readKeyboard(keys);
        return keys[0x1C] != 0;
    };
    EXPECT_FALSE(platform::isFullScreen());
    platform::testing::injectKey(40, true);  // Return, held
    EXPECT_TRUE(enterDown());
    platform::testing::pressAltEnter();
    pump();
    EXPECT_TRUE(platform::isFullScreen());
    EXPECT_FALSE(enterDown()) << "Alt may be let go first";
    platform::testing::injectKey(40, false);
    platform::testing::releaseEnter();
    pump();
    platform::testing::injectKey(40, true);
    EXPECT_TRUE(enterDown()) << "pressed anew";
    platform::setFullScreen(false);
    EXPECT_FALSE(platform::isFullScreen());
    platform::setFullScreen(true);
    EXPECT_TRUE(platform::isFullScreen());
}

// At 800x600 both paths put exactly the frame in the window.
TEST_F(WindowTest, BothPathsShowTheFrameItself) {
    for (const char* path : {"texture", "surface"}) {
        SCOPED_TRACE(path);
        open(path);
        ASSERT_STREQ(platform::presentPath(), path);
        for (uint32_t seed : {6u, 7u}) {
            drawPattern(seed);
            compose::present();
            const Window w = readWindow();
            ASSERT_EQ(w.width, 800);
            EXPECT_TRUE(w.pixels == currentFrame());
        }
        platform::end();
    }
}

// On a real X display without a GPU: the xvfb_gl test runs these under Xvfb
// with HOLLOWDRAWN_TEST_XVFB=1; anywhere else they are skipped.
TEST(OnXvfb, NoWayToAGpuMeansTheSurfacePathAndGlIsSoftware) {
    if (std::getenv("HOLLOWDRAWN_TEST_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb only";
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    ScopedEnv present("HOLLOWDRAWN_PRESENT", nullptr);
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0) << platform::lastError();
    EXPECT_STREQ(platform::presentPath(), "surface");
    EXPECT_STREQ(platform::presentReason(), "no DRI3, DRI2 or NV-GLX on the display");
    bool software = false;
    const std::string renderer = platform::testing::probeGl(&software);
    EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    EXPECT_TRUE(software) << renderer;
    platform::end();
}

// As on a display with DRI but no GPU driver: GL is asked on a helper thread
// while the game loads its pictures and sounds, and named as the reason.
TEST(OnXvfb, SoftwareGlAskedWhileLoadingChoosesTheSurfacePath) {
    if (std::getenv("HOLLOWDRAWN_TEST_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb only";
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    ScopedEnv present("HOLLOWDRAWN_PRESENT", nullptr);
    platform::testing::askGlAlways(true);
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0) << platform::lastError();
    const std::filesystem::path assets = HOLLOWDRAWN_SOURCE_DIR "/assets";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets)) {
        const std::string file = entry.path().string();
        if (entry.path().extension() == ".png") {
            EXPECT_GE(platform::loadImage(file.c_str()), 0) << file;
        } else if (entry.path().extension() == ".wav") {
            EXPECT_GE(platform::loadSound(file.c_str(), 3), 0) << file;
        }
    }
    drawPattern(8);
    compose::present();
    EXPECT_STREQ(platform::presentPath(), "surface");
    EXPECT_NE(std::string(platform::presentReason()).find("llvmpipe"), std::string::npos) << platform::presentReason();
    const Window w = readWindow();
    EXPECT_TRUE(w.pixels == currentFrame());
    EXPECT_EQ(platform::pumpMessages(), 0);
    platform::testing::askGlAlways(false);
    platform::end();
}

}  // namespace
