// The keys of a busy battle for the benchmarks: both sides step, shoot, take
// cover and reload in a repeating pattern, and red's shoot key starts a
// match again whenever one has ended.
#pragma once

#include "frame/keys.h"

inline KeySnapshot busyKeys(int frame) {
    KeySnapshot keys{};
    const int t = frame % 240;
    if (t < 2) keys[scan::D] = keys[scan::Left] = 1;
    if (t >= 60 && t < 62) keys[scan::W] = keys[scan::Up] = 1;
    if (t >= 120 && t < 200) keys[scan::A] = keys[scan::Right] = 1;
    if (t >= 130 && t < 132) keys[scan::S] = keys[scan::Down] = 1;
    if (t == 230) keys[scan::W] = 1;
    return keys;
}
