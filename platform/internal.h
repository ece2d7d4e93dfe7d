// State shared between the platform's source files. Each file owns one job;
// the reset/shutdown hooks let init() and end() bring everything back to a
// clean start so that init/end can be repeated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/platform.h"

namespace platform::detail {

// Only regular files reach the decoders: a named pipe would block in open()
// and a device such as /dev/urandom never ends. A path that does not exist
// passes, and fails in the decoder as a missing file does.
bool decodable(const char* path);

// Remembered failure text for lastError().
void setError(const std::string& text);

// Lifecycle hooks of the other files.
void clockStart(bool headless);
void keyboardStart();
// From an Alt+Enter until its Enter is let go, the snapshot shows Enter up:
// the window system may let Alt go first, and Enter alone is a key of the
// game's menu.
void keyboardHideReturn(bool hide);
void imagesShutdown();
bool textStart();
void textShutdown();
void soundStart(bool audioOpen);
void soundShutdown();
void padsStart(bool enabled);
void padsShutdown();
void padsHandleEvent(const void* sdlEvent);
void padsApply(uint8_t keys[256]);
uint32_t padButtons();

bool headless();

}  // namespace platform::detail
