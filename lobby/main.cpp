// hollowdrawn-lobby: room codes, introductions and the relay for HOLLOWDRAWN.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "lobby/options.h"
#include "lobby/server.h"

namespace {

// Written by a signal handler while run() reads it: volatile makes each loop look again, and
// sig_atomic_t makes the write indivisible.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void onStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    LobbyOptions options;
    std::string error;
    // argv + 1 leaves out the program's name. A bad command line exits with 2, a lobby that cannot
    // start with 1.
    if (!parseLobbyOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "hollowdrawn-lobby: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(lobbyUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("hollowdrawn-lobby %s\n", HOLLOWDRAWN_VERSION);
        return 0;
    }
    // Before start(), so a signal during start-up is remembered: run() then finds the flag set and
    // serves no round.
    onStopSignals();
    LobbyServer server(options);
    if (!server.start(error)) {
        std::fprintf(stderr, "hollowdrawn-lobby: %s\n", error.c_str());
        return 1;
    }
    server.run(stopRequested);
    return 0;
}
