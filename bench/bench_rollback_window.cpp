// The work of a frame in a real window while the game rolls back 8 frames
// every frame (the rollback self-test at depth 8, the worst online play can
// ask for): run the frame, load the game of 8 frames ago and run those
// frames again, play the sounds, draw and present; and the same window
// without rolling back, for comparison. Prints the work time's median and
// p99 next to the 17 ms a frame may take. Needs a display (run it under
// xvfb-run); assets from the current directory.
//
//   bench_rollback_window [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/busy_keys.h"
#include "compose/compose.h"
#include "game/advance.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "screen/frame.h"
#include "shell/pacing.h"

namespace {

struct Figures {
    double median, p99, max;
};

// `depth` 0 runs frames plainly.
Figures measure(int frames, int depth) {
    GameState game = newGame(1, bgmCount());
    SyncTest rollback(depth > 0 ? depth : 1);
    Effects effects;
    std::vector<double> work;
    int64_t frameStart = platform::clockMicros();
    for (int f = 0; f < frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        const Scene scene = game.scene;
        const uint32_t frame = game.frameCount;
        std::string error;
        if (depth == 0) {
            advance(game, busyKeys(f), effects);
        } else if (!rollback.run(game, busyKeys(f), effects, error)) {
            std::fprintf(stderr, "bench_rollback_window: %s\n", error.c_str());
            std::exit(1);
        }
        playEffects(effects);
        drawFrame(game, scene, frame);
        compose::present();
        const auto t1 = std::chrono::steady_clock::now();
        work.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        frameStart = paceFrame(platformPacingClock(), frameStart);
        platform::pumpMessages();
    }
    std::sort(work.begin(), work.end());
    const auto at = [&](double q) { return work[static_cast<size_t>(q * static_cast<double>(work.size() - 1))]; };
    return {at(0.5), at(0.99), at(1.0)};
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1200;
    platform::InitOptions options;
    options.windowed = true;
    if (platform::init(options) != 0) {
        std::fprintf(stderr, "bench_rollback_window: no display: %s\n", platform::lastError());
        return 1;
    }
    initGame();
    std::printf("work of a frame in a window over %d frames (a frame may take 17 ms):\n", frames);
    for (int depth : {0, 8}) {
        const Figures f = measure(frames, depth);
        std::printf("  %-34s median %6.2f ms   p99 %6.2f ms   max %6.2f ms\n",
                    depth == 0 ? "no rollback" : "8 frames rolled back every frame", f.median, f.p99, f.max);
    }
    releaseGame();
    platform::end();
    return 0;
}
