// The computer opponent's strength: headless matches in-process, no drawing,
// of each level against each other level and against the scripted sparring
// partners (first the two that stand for a player's skill, a beginner and a
// player who fires twice), seeds varied and sides taken in turn. Prints win,
// draw and loss rates, the average and the longest match in frames.
//
//   bench_strength [MATCHES-PER-PAIRING] [THREADS]
//
// Win % is the share of matches the first-named side won (five round wins
// before the other), draw % both reaching five together; rounds is the
// average number of rounds a match took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/duel.h"

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::atoi(argv[1]) : 100;
    const int threads =
        argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (matches < 1 || threads < 1) {
        std::fprintf(stderr, "usage: bench_strength [MATCHES-PER-PAIRING] [THREADS]\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> pairings;
    for (const std::string& level : duel::computerNames()) {
        for (const std::string& partner : duel::sparringNames()) pairings.emplace_back(level, partner);
    }
    pairings.emplace_back("hard", "normal");
    pairings.emplace_back("normal", "easy");
    pairings.emplace_back("hard", "easy");
    for (const std::string& level : duel::computerNames()) pairings.emplace_back(level, level);

    std::printf("%d matches a pairing, seeds 1000 on, sides taken in turn; a match can last %u frames at most\n\n",
                matches, duel::longestMatch);
    std::printf("%-18s %6s %6s %6s %11s %8s %7s\n", "pairing", "win%", "draw%", "loss%", "avg frames", "longest",
                "rounds");
    int unfinished = 0;
    const auto began = std::chrono::steady_clock::now();
    uint32_t seed = 1000;
    for (const auto& [a, b] : pairings) {
        const duel::Tally t = duel::playSeries(a, b, matches, seed, threads);
        seed += static_cast<uint32_t>(matches);
        unfinished += t.unfinished;
        const double n = t.matches;
        std::printf("%-18s %6.1f %6.1f %6.1f %11.0f %8u %7.2f\n", (a + " v " + b).c_str(), 100.0 * t.wins / n,
                    100.0 * t.draws / n, 100.0 * t.losses / n, static_cast<double>(t.frames) / n, t.longest,
                    t.rounds / n);
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("\n%s; %.1f s on %d threads\n",
                unfinished == 0 ? "every match ended with its result" : "SOME MATCHES NEVER ENDED", seconds, threads);
    return 0;
}
