// The surface path in a page: the canvas stays 800x600 (the page scales it),
// so the frame's changed rows are turned into the canvas's RGBA bytes here
// and only those rows are put on it, straight from the game's memory. SDL's
// own window surface would copy and upload the whole frame every time, and
// then wait for the browser once more.
#include <emscripten.h>

#include <vector>

#include "platform/present.h"

// Puts the rectangle (x, y, w, h) of `pixels`, a whole frame `width` pixels
// wide, on the page's canvas. The body is JavaScript, which clang-format would
// read as C++.
// clang-format off
EM_JS(void, hollowdrawn_put_rows, (const uint32_t* pixels, int width, int x, int y, int w, int h), {
    var canvas = Module['canvas'];
    if (!Module.hollowdrawnCanvas || Module.hollowdrawnCanvas.canvas !== canvas)
        Module.hollowdrawnCanvas = canvas.getContext('2d');
    var rows = new Uint8ClampedArray(HEAPU8.buffer, pixels + y * width * 4, h * width * 4);
    Module.hollowdrawnCanvas.putImageData(new ImageData(rows, width, h), 0, y, x, 0, w, h);
});
// clang-format on

namespace platform::detail {
namespace {

bool open = false;
bool repaint = true;         // the whole frame again
std::vector<uint32_t> rgba;  // the canvas's bytes: R, G, B, A in memory order
std::vector<Rect> updates;

constexpr uint32_t canvasPixel(uint32_t xrgb) {
    return 0xFF000000u | (xrgb & 0x0000FF00u) | ((xrgb >> 16) & 0xFFu) | ((xrgb & 0xFFu) << 16);
}

void convert(const uint32_t* frame, const Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        const size_t row = static_cast<size_t>(y) * screenWidth;
        for (int x = r.x; x < r.x + r.w; ++x)
            rgba[row + static_cast<size_t>(x)] = canvasPixel(frame[row + static_cast<size_t>(x)]);
    }
}

}  // namespace

bool surfaceOpen(SDL_Window* /*window*/) {
    rgba.assign(static_cast<size_t>(screenWidth) * screenHeight, 0xFF000000u);
    open = true;
    repaint = true;
    return true;
}

void surfacePresent(const uint32_t* frame, const std::vector<Rect>& damage) {
    updates.clear();
    if (!open) return;
    if (repaint)
        updates.push_back(Rect{0, 0, screenWidth, screenHeight});
    else
        updates = damage;
    repaint = false;
    for (const Rect& r : updates) {
        if (r.empty()) continue;
        convert(frame, r);
        hollowdrawn_put_rows(rgba.data(), screenWidth, r.x, r.y, r.w, r.h);
    }
}

void surfaceClose() {
    open = false;
    rgba.clear();
    rgba.shrink_to_fit();
    updates.clear();
}

void surfaceResized() { repaint = true; }
void surfaceExposed() { repaint = true; }
const std::vector<Rect>& surfaceLastUpdate() { return updates; }

}  // namespace platform::detail
