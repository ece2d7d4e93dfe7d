// The scripted-run trace: one event a line on stdout, prefixed with the frame.
#pragma once

#include <cstdint>
#include <string>

#include "frame/effects.h"

namespace trace {
void enable(bool on);
bool enabled();
void setFrame(uint32_t frame);  // the frame loop's iteration number
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line for each effect of the frame, in order; `matchStartLine`, unless
// empty, as a line of its own right after a "scene battle" (who the computer
// plays).
void effects(const Effects& effects, const std::string& matchStartLine = "");
// "cpu blue level 2": the line that follows each "scene battle" when the
// computer plays a side.
std::string computerLine(int side, int level);
}  // namespace trace
