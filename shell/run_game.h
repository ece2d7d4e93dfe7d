// The program's spine: start-up, the ways of playing one after another as
// their outcomes say, shut-down.
#pragma once

#include "shell/options.h"

// Runs the game and returns the process exit code.
int runGame(const Options& options);
