// Putting the 800x600 frame into a window of any size: the aspect kept, the
// view centred between black bars exactly where SDL's logical size puts it on
// the texture path, and each window pixel taking the frame pixel under its
// centre (nearest neighbour). Tables map view columns and rows to the frame's
// and back, so a changed part of the frame repaints only the window pixels it
// covers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/present.h"

namespace platform::detail {
namespace {

// For each of `size` view pixels, the frame pixel under its centre.
void mapCentres(int size, int source, std::vector<int>& toSource, std::vector<int>& firstOf) {
    toSource.resize(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        toSource[static_cast<size_t>(i)] =
            static_cast<int>(std::min<int64_t>((2 * int64_t{i} + 1) * source / (2 * int64_t{size}), source - 1));
    // firstOf[s]: the first view pixel showing frame pixel s or a later one.
    firstOf.resize(static_cast<size_t>(source) + 1);
    int i = 0;
    for (int s = 0; s <= source; ++s) {
        while (i < size && toSource[static_cast<size_t>(i)] < s) ++i;
        firstOf[static_cast<size_t>(s)] = i;
    }
}

void fillRect(const Canvas& canvas, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
        uint32_t* p = canvas.pixels + static_cast<size_t>(row) * static_cast<size_t>(canvas.pitch) + x;
        std::fill(p, p + w, colour);
    }
}

}  // namespace

Rect letterboxView(int width, int height) {
    if (width <= 0 || height <= 0) return Rect{};
    const int64_t w = width, h = height;
    // Within a ten-thousandth of 4:3 counts as 4:3, as for SDL.
    if (std::llabs(4 * h - 3 * w) * 10000 < 3 * h) return Rect{0, 0, width, height};
    if (4 * h > 3 * w) {  // taller than 4:3: bars above and below
        const int vh = static_cast<int>(w * screenHeight / screenWidth);
        return Rect{0, (height - vh) / 2, width, vh};
    }
    const int vw = static_cast<int>(h * screenWidth / screenHeight);
    return Rect{(width - vw) / 2, 0, vw, height};
}

void Letterbox::resize(int width, int height) {
    view_ = letterboxView(width, height);
    mapCentres(view_.w, screenWidth, sourceColumn_, firstColumn_);
    mapCentres(view_.h, screenHeight, sourceRow_, firstRow_);
}

Rect Letterbox::paintBorders(const Canvas& canvas) const {
    const uint32_t black = canvas.opaque;
    const Rect& v = view_;
    fillRect(canvas, 0, 0, canvas.width, v.y, black);
    fillRect(canvas, 0, v.y + v.h, canvas.width, canvas.height - v.y - v.h, black);
    fillRect(canvas, 0, v.y, v.x, v.h, black);
    fillRect(canvas, v.x + v.w, v.y, canvas.width - v.x - v.w, v.h, black);
    return Rect{0, 0, canvas.width, canvas.height};
}

Rect Letterbox::paint(const uint32_t* frame, const Rect& part, const Canvas& canvas) const {
    if (view_.w <= 0 || view_.h <= 0 || part.w <= 0 || part.h <= 0) return Rect{};
    const int c0 = firstColumn_[static_cast<size_t>(part.x)];
    const int c1 = firstColumn_[static_cast<size_t>(part.x + part.w)];
    const int r0 = firstRow_[static_cast<size_t>(part.y)];
    const int r1 = firstRow_[static_cast<size_t>(part.y + part.h)];
    if (c0 >= c1 || r0 >= r1) return Rect{};
    const size_t pitch = static_cast<size_t>(canvas.pitch);
    const size_t width = static_cast<size_t>(c1 - c0);
    uint32_t* origin = canvas.pixels + static_cast<size_t>(view_.y) * pitch + static_cast<size_t>(view_.x);
    const bool unscaled = view_.w == screenWidth && view_.h == screenHeight;
    for (int r = r0; r < r1; ++r) {
        uint32_t* out = origin + static_cast<size_t>(r) * pitch + static_cast<size_t>(c0);
        const int sr = sourceRow_[static_cast<size_t>(r)];
        if (r > r0 && sourceRow_[static_cast<size_t>(r - 1)] == sr) {
            std::memcpy(out, out - pitch, width * sizeof(uint32_t));  // the row above shows the same frame row
            continue;
        }
        const uint32_t* in = frame + static_cast<size_t>(sr) * screenWidth;
        if (unscaled && canvas.opaque == 0) {
            std::memcpy(out, in + c0, width * sizeof(uint32_t));
        } else if (unscaled) {
            for (size_t i = 0; i < width; ++i) out[i] = in[static_cast<size_t>(c0) + i] | canvas.opaque;
        } else {
            const int* columns = sourceColumn_.data() + c0;
            for (size_t i = 0; i < width; ++i) out[i] = in[columns[i]] | canvas.opaque;
        }
    }
    return Rect{view_.x + c0, view_.y + r0, c1 - c0, r1 - r0};
}

}  // namespace platform::detail
