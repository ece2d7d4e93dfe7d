#include "shell/stop_signal.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> stopping{false};

// Ctrl+C, Ctrl+Break and closing the console window: the game ends its
// frame and leaves as it does on a signal elsewhere.
BOOL WINAPI requestStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    stopping = true;
    return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(requestStop, TRUE); }

bool stopRequested() { return stopping; }
