/*
 * Turns the command line into options, then does the first thing they ask for: help, version, the
 * list of LAN games, or the game, whose result becomes the exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/os.h"
#include "shell/exit_codes.h"
#include "shell/lan_list.h"
#include "shell/options.h"
#include "shell/run_game.h"

int main(int argc, char** argv) {
    os::useStartingConsole();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    std::optional<Options> options = parseOptions(args, error);
    // Both calls leave their reason in error; the second runs only on parsed options.
    if (!options || !checkOutputPaths(*options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exitcode::badArguments;
    }
    if (options->help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("hollowdrawn %s\n", HOLLOWDRAWN_VERSION);
        return 0;
    }
    if (options->lan) return listLanGames();
    return runGame(*options);
}
