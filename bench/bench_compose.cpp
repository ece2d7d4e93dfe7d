// Time to compose one typical battle frame in the frame buffer: backdrop,
// two subtractive fighter sprites, ten gauge icons and fifteen texts.
// Prints the median and the 99th percentile over many frames.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"

namespace {

// Light ink on a transparent background, roughly a fighter's coverage.
int makeSprite(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // x % 150 repeats the disc every 150 pixels: the sheet 300 wide holds two, of radius
            // 55, centred at x = 75 and x = 225.
            const int dx = x % 150 - 75, dy = y - height / 2;
            const bool ink = dx * dx + dy * dy < 55 * 55;
            // Multiplying by 0x010101 copies the grey byte into red, green and blue: 0x40 becomes
            // 0x404040, and 0xFF404040 with the opaque alpha.
            const uint32_t grey = static_cast<uint32_t>((x * 7 + y * 3) & 0xFF);
            pixels[static_cast<size_t>(y * width + x)] = ink ? 0xFF000000u | grey * 0x010101u : 0;
        }
    }
    return platform::createImage(width, height, pixels.data());
}

}  // namespace

int main() {
    platform::InitOptions options;
    options.headless = true;
    if (platform::init(options) != 0) return 1;
    const int standing = makeSprite(150, 150);
    const int stepping = makeSprite(300, 150);
    const int icon = makeSprite(20, 40);
    const int font20 = platform::createFont("DejaVu Sans", 20, 1, 2);
    const int font40 = platform::createFont("DejaVu Sans", 40, 1, 2);

    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    constexpr int frames = 3000;
    for (int frame = 0; frame < frames; ++frame) {
        const auto start = Clock::now();
        compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
        compose::drawBox(0, 0, 800, 75, 0x000000);
        compose::drawBox(0, 525, 800, 600, 0x000000);
        // Blend mode and brightness stay in force for the draws that follow, so both are put back
        // to neutral before the texts.
        compose::setBlendMode(compose::BlendMode::Subtract, 255);
        compose::setDrawBright(0, 255, 255);
        compose::drawImage(-35, 315, standing, true);
        compose::setDrawBright(255, 255, 0);
        compose::drawImageMirrored(685, 315, stepping, true);
        compose::setDrawBright(192, 192, 192);
        // Five icons a side: i = 4 lands at x = 120, and i = 5 at 20 + 125 + 430 = 575.
        for (int i = 0; i < 10; ++i) compose::drawImage(20 + 25 * i + (i >= 5 ? 430 : 0), 540, icon, true);
        compose::setDrawBright(255, 255, 255);
        compose::setBlendMode(compose::BlendMode::None, 255);
        for (int i = 0; i < 13; ++i) compose::drawFormattedText(40 + 55 * i, 20, 0xFFFFFF, font20, "*%d", i);
        // Counts down one step every 60 frames: frames 0 to 59 show 25, frame 1440 shows 1 and
        // frame 1500 shows 25 again.
        compose::drawFormattedText(380, 20, 0xFFFFFF, font40, "%d", 25 - frame / 60 % 25);
        compose::drawText(300, 250, "FIGHT!", 0xFF8080, font40);
        // The clock is read before present(), so handing the frame over is left out of the figure.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        compose::present();
    }
    // Once sorted, the median is entry 1500 of the 3000 and the 99th percentile entry 2970.
    std::sort(micros.begin(), micros.end());
    std::printf("compose of a typical frame: median %.1f us, p99 %.1f us over %d frames\n", micros[frames / 2],
                micros[frames * 99 / 100], frames);
    platform::end();
    return 0;
}
