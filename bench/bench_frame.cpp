// Time to run one battle frame of the real game (the rules, then drawing into
// the frame buffer) with the real asset pack, from the current directory.
// Both sides keep moving and shooting so the frame is a busy one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/busy_keys.h"
#include "game/advance.h"
#include "platform/platform.h"
#include "shell/assets.h"
#include "screen/frame.h"

namespace {

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    platform::InitOptions options;
    options.headless = true;
    if (platform::init(options) != 0) return 1;
    initGame();
    GameState game = newGame(1, bgmCount());
    Effects effects;

    using Clock = std::chrono::steady_clock;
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
        drawFrame(game, Scene::Battle, game.frameCount);
        platform::present();
        const auto t2 = Clock::now();
        update.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::vector<double> total(update.size());
    for (size_t i = 0; i < total.size(); ++i) total[i] = update[i] + draw[i];
    std::printf("battle frame over %d frames (us): update median %.2f, draw+present median %.1f p99 %.1f, "
                "whole frame median %.1f p99 %.1f max %.1f\n",
                frames, percentile(update, 0.5), percentile(draw, 0.5), percentile(draw, 0.99), percentile(total, 0.5),
                percentile(total, 0.99), percentile(total, 1.0));
    releaseGame();
    platform::end();
    return 0;
}
