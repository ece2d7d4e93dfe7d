// The bands around a replay being played: how far it is and how fast it
// runs under the stage, the keys that steer it above. What they say is the
// shell's to decide; this draws it.
#pragma once

#include <string>
#include <vector>

struct ReplayBand {
    std::string status;             // one line: time, speed, paused
    double progress = 0;            // 0..1 of the match played
    std::vector<std::string> keys;  // up to two lines
};

void drawReplayBand(const ReplayBand& band);
