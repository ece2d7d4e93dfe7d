/*
 * Checks that the network can be used, polls a finder for a fixed span, then prints its games in
 * one go. Games go to stdout and failures to stderr, and an empty list still counts as success.
 */
#include "shell/lan_list.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "online/lan_games.h"
#include "shell/exit_codes.h"

namespace {

// Long enough for every waiting host to have announced itself once at least.
constexpr int64_t listenMs = 2 * lan::announceEveryMs;
constexpr auto pollEvery = std::chrono::milliseconds(20);

int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int listLanGames() {
    if (const char* why = lan::unavailableHere(); why[0] != '\0') {
        std::fprintf(stderr, "hollowdrawn: --lan: %s\n", why);
        return exitcode::failed;
    }
    lan::Finder finder;
    if (!finder.listening()) {
        std::fprintf(stderr, "hollowdrawn: --lan: cannot listen on UDP port %u\n", lan::beaconPort);
        return exitcode::failed;
    }
    const int64_t startMs = steadyMs();
    int64_t nowMs = startMs;
    while (nowMs - startMs < listenMs) {
        finder.poll(nowMs);
        std::this_thread::sleep_for(pollEvery);
        nowMs = steadyMs();
    }
    // Takes in what arrived during the last sleep, since the loop ends without polling at this
    // nowMs.
    finder.poll(nowMs);
    for (const lan::Game& g : finder.games()) {
        // A game that gave 12 seconds and was last heard 3500 ms ago shows 12 + 3 = 15.
        const int64_t waited = g.waitedSeconds + (nowMs - g.heardMs) / 1000;
        std::printf("%s %s waiting %lld s\n", lobby::toString(g.at).c_str(), g.name.c_str(),
                    static_cast<long long>(waited));
    }
    return std::fflush(stdout) == 0 ? exitcode::ok : exitcode::failed;
}
