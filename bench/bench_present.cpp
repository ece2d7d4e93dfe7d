// The surface path's own work per frame, without the window system: finding
// the changed rows by comparing with the frame shown before, and painting them
// into a window-sized canvas at 800x600 and scaled to 1066x800. Prints the
// median and the 99th percentile in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "compose/internal.h"
#include "platform/present.h"

namespace {

using platform::Rect;
using platform::detail::Canvas;
using platform::detail::Letterbox;

constexpr int width = 800, height = 600;

void fill(std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y) std::fill(frame.begin() + y * width + x0, frame.begin() + y * width + x1, colour);
}

// A battle-like frame: bands, stage, two fighters where `shift` moves them.
void battle(std::vector<uint32_t>& frame, int shift) {
    fill(frame, 0, 0, width, height, 0xFFFFFF);
    fill(frame, 0, 0, width, 75, 0);
    fill(frame, 0, 525, width, height, 0);
    fill(frame, 25 + shift, 315, 175 + shift, 465, 0x00FFFF);
    fill(frame, 625 - shift, 315, 775 - shift, 465, 0xFFFF00);
    fill(frame, 380, 20, 420, 60, 0x808080 + static_cast<uint32_t>(shift));  // the clock
}

void report(const char* what, const std::function<void()>& step) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        step();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-58s median %7.1f us, p99 %7.1f us\n", what, micros[micros.size() / 2],
                micros[micros.size() * 99 / 100]);
}

}  // namespace

int main() {
    std::vector<uint32_t> a(width * height), b(width * height), shown(width * height);
    battle(a, 0);
    battle(b, 3);
    std::vector<Rect> bands;
    bool flip = false;

    // As after a frame drawn whole: every row is compared.
    const auto compare = [&](const std::vector<uint32_t>& frame) {
        compose::detail::touch(compose::detail::wholeScreen);
        compose::detail::collectDamage(frame.data(), shown.data(), bands);
    };
    report("changed rows, frame drawn whole, equal to the last", [&] { compare(a); });
    report("changed rows, frame drawn whole, fighters and clock moved", [&] {
        flip = !flip;
        compare(flip ? b : a);
    });
    std::printf("  (%zu bands for a move)\n", bands.size());

    for (const auto& size : {std::pair{800, 600}, std::pair{1280, 800}}) {
        std::vector<uint32_t> pixels(static_cast<size_t>(size.first) * static_cast<size_t>(size.second));
        const Canvas canvas{pixels.data(), size.first, size.second, size.first, 0};
        Letterbox box;
        box.resize(size.first, size.second);
        char label[96];
        std::snprintf(label, sizeof label, "paint the whole frame into a %dx%d window", size.first, size.second);
        report(label, [&] { box.paint(a.data(), Rect{0, 0, width, height}, canvas); });
        std::snprintf(label, sizeof label, "paint the fighters' rows into a %dx%d window", size.first, size.second);
        report(label, [&] { box.paint(a.data(), Rect{25, 315, 750, 150}, canvas); });
    }
    return 0;
}
