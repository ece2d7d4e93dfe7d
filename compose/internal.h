// State shared between the compositor's source files: the draws it keeps,
// painting them, and the rows it changed since the last frame shown.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/compose.h"
#include "platform/picture.h"
#include "platform/platform.h"

namespace compose::detail {

using platform::Image;
using platform::Rect;
using platform::screenHeight;
using platform::screenWidth;
using platform::SharedImage;

constexpr Rect wholeScreen{0, 0, screenWidth, screenHeight};
Rect intersection(const Rect& a, const Rect& b);

// After a new platform::init, brings everything back to a clean start: every
// entry point calls this first.
void keepUp();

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
// Compares frame with shown row by row where the compositor touched it since
// the last call, copies what changed into shown and lists the changed bands:
// rows y..y+h-1, columns x..x+w-1 holding every change of those rows. Bands a
// few rows apart are joined.
void collectDamage(const uint32_t* frame, uint32_t* shown, std::vector<Rect>& bands);

}  // namespace compose::detail
