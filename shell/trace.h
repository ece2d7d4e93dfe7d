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
// One line for each effect of the frame, in order.
void effects(const Effects& effects);
// From now on, `text` is printed as a line of its own right after every
// "scene battle" (who the computer plays); empty for none.
void setMatchStartLine(const std::string& text);
}  // namespace trace
