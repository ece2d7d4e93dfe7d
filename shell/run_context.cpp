/*
 * Merges keyboard and pad input into the keys the game reads, and writes the screenshots asked for
 * a given frame.
 */
#include "shell/run_context.h"

#include <cstdio>

#include "compose/compose.h"
#include "platform/platform.h"

KeySnapshot gameKeys(const PlayerInput& input, const KeyBindings& bindings) {
    KeySnapshot keys = bindings.translate(input.keyboard);
    // The pads are added after the translation, so key bindings do not affect them, and a key held
    // on either device counts as held.
    for (size_t k = 0; k < keys.size(); ++k) keys[k] |= input.padKeys[k];
    return keys;
}

KeySnapshot RunContext::readBoundKeys() const { return gameKeys(PlayerInput::read(), settings.keys()); }

bool RunContext::wantsScreenshot(uint32_t frame) const {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame == frame) return true;
    }
    return false;
}

void RunContext::saveScreenshots(uint32_t frame, bool drawn) {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame != frame) continue;
        const bool saved =
            drawn ? compose::saveFrameBuffer(shot.path.c_str()) : compose::savePresentedFrame(shot.path.c_str());
        if (!saved) {
            // One failed file does not stop the others; the flag makes runGame turn an otherwise
            // good exit code into a failure.
            std::fprintf(stderr, "hollowdrawn: --screenshot: %s: %s\n", shot.path.c_str(), platform::lastError());
            outputFailed = true;
        }
    }
}
