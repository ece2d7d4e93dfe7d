/*
 * Turns SIGINT and SIGTERM into a flag polled through stopRequested(); the handler does a single
 * store, which is signal-safe.
 */
#include "shell/stop_signal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopping = 0;

void requestStop(int) { stopping = 1; }

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopping != 0; }
