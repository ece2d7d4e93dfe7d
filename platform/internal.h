// State shared between the platform's source files. Each file owns one job;
// the reset/shutdown hooks let init() and end() bring everything back to a
// clean start so that init/end can be repeated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// Only regular files reach the decoders: a named pipe would block in open()
// and a device such as /dev/urandom never ends. A path that does not exist
// passes, and fails in the decoder as a missing file does.
bool decodable(const char* path);

// A rectangle of pixels: columns x..x+w-1, rows y..y+h-1.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    bool empty() const { return w <= 0 || h <= 0; }
};
constexpr Rect wholeScreen{0, 0, screenWidth, screenHeight};
Rect intersection(const Rect& a, const Rect& b);

// An image kept as our own 0xAARRGGBB pixels, row by row. Shared, so that a
// frame's draws keep the pictures they show alive.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
using SharedImage = std::shared_ptr<const Image>;

// The blending of one draw as the compositor applies it: strength only under
// subtractive blending and modulation only for images (255 otherwise), so
// that equal states always mean equal pixels.
struct DrawState {
    BlendMode mode = BlendMode::None;
    uint8_t strength = 255;
    uint8_t r = 255, g = 255, b = 255;
    bool operator==(const DrawState&) const = default;
};

// One draw: an image (or a rendered text) at (x, y), or, without an image, a
// box of one colour. `area` is what it covers on the screen, never empty.
struct Draw {
    SharedImage image;
    Rect area;
    int x = 0, y = 0;
    uint32_t colour = 0;
    DrawState state;
    bool transparent = false;
    bool mirrored = false;
    bool operator==(const Draw&) const = default;  // the same picture, not an equal one
};

// Frame buffer and draw state (compositor.cpp).
void resetDrawState();
void drawPicture(const SharedImage& image, int x, int y, bool transparent, bool mirrored);
// Paints a draw into the frame buffer, only within `clip`, in the draw's own
// blending.
void paint(const Draw& draw, const Rect& clip);
// Where draws outside a recorded frame land: the frame buffer, or a test's.
bool drawingIntoFrame();

// Recorded frames (draw_list.cpp).
bool recordingFrame();
void record(Draw&& draw);
// The frame buffer was drawn on outside a recorded frame: the next frame
// cannot be composed from the differences.
void drawnOutsideFrames();
void resetDrawList();

// What the compositor changed since the last present (damage.cpp): per row,
// the columns that may differ from the frame shown.
void touch(const Rect& area);
void touchNothing();
// Copies what was touched from frame into shown.
void copyTouched(const uint32_t* frame, uint32_t* shown);

// Presented frame (window.cpp).
const uint32_t* presentedFrame();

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
