// The program's spine: start-up, one loop iteration per frame, shut-down.
#pragma once

#include "shell/options.h"

// Runs the game and returns the process exit code.
int runGame(const Options& options);
