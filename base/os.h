// A run without a window ends in order on SIGINT or SIGTERM, as a window
// does when it is closed (SDL turns those into a quit only where it has
// video): an online match still says goodbye.
#pragma once

void catchStopSignals();
bool stopRequested();
