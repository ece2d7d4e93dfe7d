// Finding what changed since the frame shown before. The compositor notes the
// columns of each row it painted; only those are compared with the frame
// shown, at memory speed, so a frame that changed little costs little to
// present and an unchanged one nothing.
#include <algorithm>
#include <array>
#include <cstring>

#include "compose/internal.h"

namespace compose::detail {
namespace {

// Changed rows this close together become one band: every band costs the
// window system a request, and a few unchanged rows cost less than that.
constexpr int joinGap = 8;
// More bands than this are not worth separate requests either.
constexpr size_t maxBands = 16;

// Per row, the columns from..to-1 painted since the last present (none when
// from >= to); rows firstRow..lastRow-1 hold all of them.
struct Span {
    int from = screenWidth, to = 0;
};
std::array<Span, screenHeight> touched;
int firstRow = screenHeight, lastRow = 0;

void addBand(std::vector<Rect>& bands, int y, int left, int right, int& lastChanged) {
    if (!bands.empty() && (y - lastChanged <= joinGap || bands.size() == maxBands)) {
        Rect& band = bands.back();
        const int x1 = std::max(band.x + band.w, right);
        band.x = std::min(band.x, left);
        band.w = x1 - band.x;
        band.h = y + 1 - band.y;
    } else {
        bands.push_back(Rect{left, y, right - left, 1});
    }
    lastChanged = y;
}

}  // namespace

void touch(const Rect& area) {
    const Rect r = intersection(area, wholeScreen);
    if (r.empty()) return;
    for (int y = r.y; y < r.y + r.h; ++y) {
        Span& span = touched[static_cast<size_t>(y)];
        span.from = std::min(span.from, r.x);
        span.to = std::max(span.to, r.x + r.w);
    }
    firstRow = std::min(firstRow, r.y);
    lastRow = std::max(lastRow, r.y + r.h);
}

void touchNothing() {
    for (int y = firstRow; y < lastRow; ++y) touched[static_cast<size_t>(y)] = Span{};
    firstRow = screenHeight;
    lastRow = 0;
}

void copyTouched(const uint32_t* frame, uint32_t* shown) {
    for (int y = firstRow; y < lastRow; ++y) {
        const Span& span = touched[static_cast<size_t>(y)];
        if (span.from >= span.to) continue;
        const size_t at = static_cast<size_t>(y) * screenWidth + static_cast<size_t>(span.from);
        std::memcpy(shown + at, frame + at, static_cast<size_t>(span.to - span.from) * sizeof(uint32_t));
    }
    touchNothing();
}

void collectDamage(const uint32_t* frame, uint32_t* shown, std::vector<Rect>& bands) {
    bands.clear();
    int lastChanged = -joinGap - 1;
    for (int y = firstRow; y < lastRow; ++y) {
        const Span& span = touched[static_cast<size_t>(y)];
        if (span.from >= span.to) continue;
        const uint32_t* now = frame + static_cast<size_t>(y) * screenWidth;
        uint32_t* before = shown + static_cast<size_t>(y) * screenWidth;
        const size_t width = static_cast<size_t>(span.to - span.from);
        if (std::memcmp(now + span.from, before + span.from, width * sizeof(uint32_t)) == 0) continue;
        int left = span.from;
        while (now[left] == before[left]) ++left;
        int right = span.to;
        while (now[right - 1] == before[right - 1]) --right;
        std::memcpy(before + left, now + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
        addBand(bands, y, left, right, lastChanged);
    }
    touchNothing();
}

}  // namespace compose::detail
