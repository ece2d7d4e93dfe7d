// Time to run one battle frame of the real game (the rules, then composing
// the frame buffer) with the real asset pack, from the current directory,
// next to the machine's own copy of one 800x600 frame. Both sides keep moving
// and shooting so the frame is a busy one. A headless frame is presented only
// for a screenshot, so nothing is presented here, as in the game.
// HOLLOWDRAWN_REDRAW=whole draws every frame whole.
//
//   bench_frame [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "bench/busy_keys.h"
#include "compose/compose.h"
#include "game/advance.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "screen/frame.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double micros(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// One frame's pixels copied from one buffer to another, as presenting a
// frame whole would: the unit the game's figures are measured in. Through
// memory, each copy is between two frames of a ring far larger than any
// cache, as a frame handed to the display is; within the cache, the same two
// buffers again and again, the fastest a copy can be.
double frameCopyMicros(bool throughMemory) {
    constexpr size_t pixels = static_cast<size_t>(platform::screenWidth) * platform::screenHeight;
    const size_t ring = throughMemory ? 64 : 2;  // 64 frames: 123 MB
    std::vector<std::vector<uint32_t>> frames(ring, std::vector<uint32_t>(pixels, 0xFFFFFF));
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint32_t>& from = frames[static_cast<size_t>(i) % ring];
        std::vector<uint32_t>& to = frames[(static_cast<size_t>(i) + ring / 2) % ring];
        from[static_cast<size_t>(i) * 97 % pixels] ^= 1;  // not the same copy twice
        const auto t0 = Clock::now();
        std::memcpy(to.data(), from.data(), pixels * sizeof(uint32_t));
        const auto t1 = Clock::now();
        times.push_back(micros(t0, t1));
    }
    if (frames[1][12345] == 42) std::puts("");  // keeps the copies
    return percentile(times, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    platform::InitOptions options;
    options.headless = true;
    if (platform::init(options) != 0) return 1;
    initGame();
    GameState game = newGame(1, bgmCount());
    Effects effects;

    const double copy = frameCopyMicros(true);
    const double cachedCopy = frameCopyMicros(false);
    std::vector<double> update, draw;
    update.reserve(static_cast<size_t>(frames));
    draw.reserve(static_cast<size_t>(frames));
    for (int frame = 0; frame < frames; ++frame) {
        if (game.scene == Scene::Title) {
            startMatch(game, effects);
            game.scene = Scene::Battle;
        }
        const KeySnapshot keys = busyKeys(frame);
        const auto t0 = Clock::now();
        advance(game, keys, effects);
        const auto t1 = Clock::now();
        compose::beginFrame();
        drawFrame(game, Scene::Battle, game.frameCount);
        compose::composeFrame();
        const auto t2 = Clock::now();
        update.push_back(micros(t0, t1));
        draw.push_back(micros(t1, t2));
    }
    std::vector<double> total(update.size());
    for (size_t i = 0; i < total.size(); ++i) total[i] = update[i] + draw[i];
    const char* redraw = std::getenv("HOLLOWDRAWN_REDRAW");
    std::printf("frame copy (800x600, 1.92 MB) through memory: median %.1f us\n", copy);
    std::printf("frame copy (800x600, 1.92 MB) within the cache: median %.1f us\n", cachedCopy);
    std::printf(
        "battle frame over %d frames%s (us): update median %.2f, draw+compose median %.1f mean %.1f p99 %.1f, "
        "whole frame median %.1f p99 %.1f max %.1f\n",
        frames, redraw != nullptr && std::strcmp(redraw, "whole") == 0 ? ", each drawn whole" : "",
        percentile(update, 0.5), percentile(draw, 0.5), mean(draw), percentile(draw, 0.99), percentile(total, 0.5),
        percentile(total, 0.99), percentile(total, 1.0));
    std::printf("battle frame in frame copies: median %.2f, mean %.2f\n", percentile(draw, 0.5) / copy,
                mean(draw) / copy);
    releaseGame();
    platform::end();
    return 0;
}
