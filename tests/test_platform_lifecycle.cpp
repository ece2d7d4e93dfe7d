// init/end, the clock, presentation and screenshots, message boxes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/test_support.h"

using testsupport::ScopedEnv;

namespace {

// Options for a run without a window, on the virtual clock; whatever else InitOptions holds keeps
// its default.
platform::InitOptions headlessOptions() {
    platform::InitOptions options;
    options.headless = true;
    return options;
}

// Walks one clock through a list of waits and checks both readings after each. No real time is
// involved, so the values are exact.
TEST(Lifecycle, VirtualClockMovesOnlyThroughWaits) {
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    EXPECT_TRUE(platform::isHeadless());
    EXPECT_EQ(platform::clockMs(), 0);
    // `after` is the running total, not the length of the step, so the order of the rows matters.
    // Microseconds round up to whole milliseconds: 1 takes the clock from 20 to 21, and 15001 adds
    // 16, from 21 to 37. Zero and negative waits leave it where it is.
    const struct {
        void (*wait)();
        int32_t after;
    } steps[] = {{[] { platform::sleepMs(17); }, 17},    {platform::waitOneMs, 18},
                 {[] { platform::relax(1000); }, 19},    {[] { platform::sleepMs(0); }, 19},
                 {[] { platform::sleepMs(-4); }, 19},    {[] { platform::sleepMicros(1000); }, 20},
                 {[] { platform::sleepMicros(1); }, 21}, {[] { platform::sleepMicros(15001); }, 37},
                 {[] { platform::sleepMicros(0); }, 37}};
    for (const auto& step : steps) {
        step.wait();
        EXPECT_EQ(platform::clockMs(), step.after);
        // The two readings agree to the microsecond, since the virtual clock moves in whole
        // milliseconds.
        EXPECT_EQ(platform::clockMicros(), int64_t{step.after} * 1000);
    }
    platform::end();
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    EXPECT_EQ(platform::clockMs(), 0) << "each init starts the clock afresh";
    platform::end();
}

// Each round ends with the drawing state spoilt and an image left loaded, so rounds two and three
// show whether init puts everything back.
TEST(Lifecycle, RepeatedInitStartsClean) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(platform::init(headlessOptions()), 0);
        const uint32_t white = 0xFFFFFFFF;
        // Handles count from 0 again; an image surviving from the round before would push this one
        // to 1.
        EXPECT_EQ(platform::createImage(1, 1, &white), 0);
        EXPECT_EQ(compose::frameBuffer()[0], 0u);
        // White under a white image tells the states apart at pixel 0: a leftover Subtract would
        // take white from white and give black, and a leftover brightness of 0 would draw the
        // image black.
        compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
        compose::drawImage(0, 0, 0, true);
        EXPECT_EQ(compose::frameBuffer()[0], 0xFFFFFFu) << "modulation and blend mode back to plain";
        // Left set through end() for the next round's init to undo.
        compose::setBlendMode(compose::BlendMode::Subtract, 255);
        compose::setDrawBright(0, 0, 0);
        platform::end();
    }
    platform::end();  // a second end is harmless
}

TEST(Lifecycle, ScreenshotIsTheLastPresentedFrame) {
    testsupport::ScopedWorkDir dir;
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    // A staircase of boxes, each in its own colour and 10 pixels further right and down, so
    // shifted rows or swapped channels show in the comparison below.
    for (int y = 0; y < 600; y += 10) compose::drawBox(y, y, y + 37, y + 10, static_cast<uint32_t>(y * 0x010203));
    compose::present();
    // A copy, because frameBuffer() points at the live buffer, which the next line paints over.
    const std::vector<uint32_t> shown(compose::frameBuffer(), compose::frameBuffer() + 800 * 600);
    compose::drawBox(0, 0, 800, 600, 0x00FF00);  // drawn after present: not in the shot

    ASSERT_TRUE(compose::savePresentedFrame("a.png"));
    ASSERT_TRUE(compose::savePresentedFrame("b.png"));
    const std::string png = testsupport::readFile("a.png");
    // The same frame saved twice gives the same bytes, so nothing that varies between saves may go
    // into the file.
    EXPECT_EQ(png, testsupport::readFile("b.png"));
    // Guards the reads below, which go up to byte 25.
    ASSERT_GT(png.size(), 26u);
    // The length is given because the literal holds zero bytes, where a plain C string would end.
    // After the 8-byte signature and the 4-byte chunk length come the type, then width 0x0320 =
    // 800 and height 0x0258 = 600, high byte first.
    EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\x03\x20\0\0\x02\x58", 12)) << "800 by 600";
    EXPECT_EQ(png[24], 8) << "8 bits a channel";
    EXPECT_EQ(png[25], 2) << "RGB, no alpha";

    const int image = platform::loadImage("a.png");
    ASSERT_GE(image, 0);
    // Covers the green box completely, so a match can come only from the saved picture.
    compose::drawImage(0, 0, image, false);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), compose::frameBuffer()));

    // A path that cannot be written gives false and leaves a message in lastError().
    EXPECT_FALSE(compose::savePresentedFrame("no/such/dir/c.png"));
    EXPECT_STRNE(platform::lastError(), "");
    platform::end();
}

// An 8-bit BMP with a palette of `colours` (0xRRGGBB) and rows of indices,
// top row first.
std::string palettedBmp(const std::vector<uint32_t>& colours, const std::vector<std::vector<uint8_t>>& rows) {
    // Appends the low `bytes` bytes of value, lowest first, as BMP stores its numbers.
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The width comes from the first row, so there must be at least one row and all must be
    // equally long.
    const auto width = static_cast<uint32_t>(rows[0].size());
    const auto height = static_cast<uint32_t>(rows.size());
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const uint32_t stride = (width + 3) / 4 * 4;
    const auto paletteBytes = static_cast<uint32_t>(colours.size() * 4);
    // Where the pixels begin: file header, info header, palette. With 4 colours that is 14 + 40 +
    // 16 = 70, and two rows of 8 make a file of 86 bytes.
    const uint32_t offset = 14 + 40 + paletteBytes;
    std::string bmp = "BM";
    le(bmp, offset + stride * height, 4);
    le(bmp, 0, 4);
    le(bmp, offset, 4);
    for (uint32_t v : {40u, width, height}) le(bmp, v, 4);
    le(bmp, 1, 2);  // planes
    le(bmp, 8, 2);  // bits a pixel
    for (uint32_t v : {0u, stride * height, 2835u, 2835u, static_cast<uint32_t>(colours.size()), 0u}) le(bmp, v, 4);
    // Lowest byte first turns 0xRRGGBB into the order needed: 0x123456 is written as 56 34 12 00.
    for (uint32_t c : colours) le(bmp, c, 4);  // blue, green, red, unused
    // A positive height in the header means the bottom row is stored first, so the rows go out in
    // reverse.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        std::string line(row->begin(), row->end());
        line.resize(stride, '\0');
        bmp += line;
    }
    return bmp;
}

// A picture in a palette cannot be converted in one step: it still loads in
// its own colours, as pictures of full colour do.
TEST(Lifecycle, APalettedPictureLoadsInItsColours) {
    testsupport::writeFile("paletted.bmp",
                           palettedBmp({0xFF0000, 0x00FF00, 0x0000FF, 0x123456}, {{0, 1, 2, 3, 0}, {3, 3, 1, 0, 2}}));
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    const int image = platform::loadImage("paletted.bmp");
    ASSERT_GE(image, 0) << platform::lastError();
    int width = 0, height = 0;
    ASSERT_TRUE(platform::imageSize(image, &width, &height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 2);
    compose::drawImage(0, 0, image, false);
    const uint32_t* shown = compose::frameBuffer();
    const uint32_t expected[2][5] = {{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFF0000},
                                     {0x123456, 0x123456, 0x00FF00, 0xFF0000, 0x0000FF}};
    for (int y = 0; y < 2; ++y) {
        // The top byte is masked off; only the colour counts here.
        for (int x = 0; x < 5; ++x) EXPECT_EQ(shown[y * 800 + x] & 0xFFFFFF, expected[y][x]) << x << "," << y;
    }
    platform::end();
}

// An empty title leaves out the "title: " prefix, colon included.
TEST(Lifecycle, HeadlessMessageBoxIsOneLineOnStderr) {
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    ::testing::internal::CaptureStderr();
    platform::messageBox("remove failure", "");
    platform::messageBox("font missing", "HOLLOWDRAWN");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "remove failure\nHOLLOWDRAWN: font missing\n");
    platform::end();
}

// The quit request is asked for once but reported by every later pump, so a loop that misses the
// first -1 still ends. The next init clears it.
TEST(Lifecycle, ClosedStaysClosedUntilTheNextInit) {
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    EXPECT_EQ(platform::pumpMessages(), 0);
    platform::testing::requestQuit();
    EXPECT_EQ(platform::pumpMessages(), -1);
    EXPECT_EQ(platform::pumpMessages(), -1);
    platform::end();
    ASSERT_EQ(platform::init(headlessOptions()), 0);
    EXPECT_EQ(platform::pumpMessages(), 0);
    platform::end();
}

TEST(Lifecycle, NoDisplayMeansFailure) {
    ScopedEnv video("SDL_VIDEODRIVER", "no-such-driver");
    platform::InitOptions options;
    options.windowed = true;
    EXPECT_EQ(platform::init(options), -1);
    // end() is called after a failed init too, and must cope with having no window.
    platform::end();
}

// A missing sound device must not stop the game: init succeeds, and loadSound reports -1.
TEST(Lifecycle, WindowOnDummyDisplayRunsWithoutAudio) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "no-such-driver");
    testsupport::ScopedWorkDir dir;
    testsupport::writeFile("x.wav", "RIFF");
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0);
    EXPECT_FALSE(platform::isHeadless());
    EXPECT_EQ(platform::loadSound("x.wav", 3), -1);
    compose::drawBox(0, 0, 800, 600, 0x336699);
    compose::present();
    EXPECT_EQ(platform::pumpMessages(), 0);
    const int32_t before = platform::clockMs();
    platform::sleepMs(5);
    // Only a lower bound, as the real clock may run on past the wait.
    EXPECT_GE(platform::clockMs() - before, 5);
    platform::end();
}

// Signals arriving while the real clock sleeps: every wait still lasts its
// whole time.
TEST(Lifecycle, WaitsOutlastSignals) {
    // The dummy driver gives a run with the real clock; headless waits only move the virtual one
    // and could not be interrupted.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0);
    // Static, so that the handler can reach it without a capture: only a lambda that captures
    // nothing converts to a plain function pointer.
    static std::atomic<int> caught{0};
    struct sigaction action {};
    action.sa_handler = [](int) { ++caught; };  // no SA_RESTART: sleeps fail with EINTR
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    std::atomic<bool> done{false};
    // Taken on the test's own thread, so that the poker's signals hit the thread that sleeps, not
    // the poker itself.
    const pthread_t sleeper = pthread_self();
    std::thread poker([&] {
        while (!done) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    const struct {
        const char* name;
        void (*wait)();
        int64_t atLeastUs;
    } waits[] = {{"sleepMicros", [] { platform::sleepMicros(20000); }, 20000},
                 {"sleepMs", [] { platform::sleepMs(20); }, 19000},
                 {"waitOneMs", platform::waitOneMs, 1000}};
    // A busy machine may not run the poker during a given wait: each wait is
    // tried until a signal has landed in one, and none may end early.
    constexpr int attempts = 200;
    for (const auto& w : waits) {
        int interrupted = 0;
        // Stops at the first wait that a signal hit, but the length is checked on every try. At 20
        // ms each, 200 tries take about 4 seconds at the least before giving up.
        for (int attempt = 0; attempt < attempts && interrupted == 0; ++attempt) {
            const int before = caught;
            const int64_t start = platform::clockMicros();
            w.wait();
            ASSERT_GE(platform::clockMicros() - start, w.atLeastUs) << w.name;
            // The 1 ms wait is too short to count on a signal in it.
            interrupted = w.atLeastUs > 1000 ? caught - before : 1;
        }
        EXPECT_GT(interrupted, 0) << w.name << ": no signal arrived in " << attempts << " waits";
    }
    // The order matters: the poker must have stopped before the old handler returns, since the
    // default action of a late SIGUSR1 would end the whole process.
    done = true;
    poker.join();
    sigaction(SIGUSR1, &old, nullptr);
    platform::end();
}

}  // namespace
