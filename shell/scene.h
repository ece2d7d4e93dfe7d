// The frame loop's globals that other subsystems read or write.
#pragma once

#include <cstdint>

extern int32_t scene;         // 0 title screen, 1 battle
extern uint32_t frameCount;   // frames presented since start-up, wrapping
