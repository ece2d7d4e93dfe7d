// A frame's effects as the trace prints them, one line each.
#pragma once

#include <string>

#include "frame/effects.h"
#include "game/effect_text.h"

namespace testlines {

inline std::string linesOf(const Effects& effects) {
    std::string out;
    for (const Effect& e : effects.list()) out += effectText(e) + "\n";
    return out;
}

}  // namespace testlines
