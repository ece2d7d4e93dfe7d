// What online play pays for rollback: saving and loading the game, running 8
// frames again, and a checksum, next to the cost of one ordinary frame. Runs
// the real rules on a busy battle (no drawing, no assets needed).
//
//   bench_rollback [rollbacks]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/busy_keys.h"
#include "bench/spread.h"
#include "game/advance.h"
#include "game/checksum.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rollbacks = argc > 1 ? std::atoi(argv[1]) : 20000;
    constexpr int depth = 8;
    GameState game = newGame(1, 3);
    Effects effects;
    std::vector<GameState> saved(depth);
    std::vector<double> frameUs, saveUs, loadUs, rerunUs, checksumUs, rollbackUs;
    int frame = 0;
    for (int n = 0; n < rollbacks; ++n) {
        // The ordinary frame, saved first as online play saves every frame.
        auto t0 = Clock::now();
        GameState& slot = saved[static_cast<size_t>(frame % depth)];
        slot = game;
        auto t1 = Clock::now();
        advance(game, busyKeys(frame), effects);
        auto t2 = Clock::now();
        ++frame;
        if (frame < depth) continue;
        saveUs.push_back(micros(t0, t1));
        frameUs.push_back(micros(t1, t2));

        // Load the game of 8 frames ago and run those frames again.
        auto t3 = Clock::now();
        GameState again = saved[static_cast<size_t>(frame % depth)];
        auto t4 = Clock::now();
        for (int f = frame - depth; f < frame; ++f) advance(again, busyKeys(f), effects);
        auto t5 = Clock::now();
        const uint64_t sum = checksum(again);
        auto t6 = Clock::now();
        if (sum != checksum(game)) {
            std::fprintf(stderr, "bench_rollback: the re-run came out differently\n");
            return 1;
        }
        loadUs.push_back(micros(t3, t4));
        rerunUs.push_back(micros(t4, t5));
        checksumUs.push_back(micros(t5, t6));
        rollbackUs.push_back(micros(t0, t1) + micros(t3, t6));
    }
    std::vector<uint8_t> bytes;
    canonicalBytes(game, bytes);
    std::printf("snapshot: %zu bytes in memory (GameState) plus the bullets' storage, %zu bytes in canonical form\n",
                sizeof(GameState), bytes.size());
    const auto row = [](const char* what, const std::vector<double>& v) {
        const Spread s = spread(v);
        std::printf("  %-44s median %7.2f us   p99 %7.2f us\n", what, s.median, s.p99);
    };
    std::printf("over %zu rollbacks of %d frames:\n", rollbackUs.size(), depth);
    row("one ordinary frame (rules only)", frameUs);
    row("save (copy of the state)", saveUs);
    row("load (copy back)", loadUs);
    row("8 frames run again", rerunUs);
    row("checksum", checksumUs);
    row("save + load + 8 frames + checksum", rollbackUs);
    return 0;
}
