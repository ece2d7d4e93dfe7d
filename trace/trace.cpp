/*
 * Prints events to stdout while a file-wide switch is on, each led by the frame number last
 * stored, so setFrame has to run before a frame's events are printed.
 */
#include "trace/trace.h"

#include <cstdarg>
#include <cstdio>

#include "frame/controls.h"
#include "game/effect_text.h"

namespace {
bool traceOn = false;
uint32_t traceFrame = 0;
}  // namespace

namespace trace {

void enable(bool on) { traceOn = on; }
bool enabled() { return traceOn; }
void setFrame(uint32_t frame) { traceFrame = frame; }

void line(const char* format, ...) {
    if (!traceOn) return;
    std::printf("%u ", traceFrame);
    va_list args;
    // The newline is added below, so a format ending in one would leave a blank line.
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
}

void effects(const Effects& fx, const std::string& matchStartLine) {
    if (!traceOn) return;
    for (const Effect& e : fx.list()) {
        std::printf("%u %s\n", traceFrame, effectText(e).c_str());
        // Tested per effect, so two battle entries in one frame print the line twice.
        if (entersScene(e, Scene::Battle) && !matchStartLine.empty()) {
            std::printf("%u %s\n", traceFrame, matchStartLine.c_str());
        }
    }
}

// Builds the text even with tracing off; printing is left to the caller, for instance through
// effects.
std::string computerLine(int side, int level) {
    return std::string("cpu ") + sideName(sideAt(side)) + " level " + std::to_string(level);
}

}  // namespace trace
