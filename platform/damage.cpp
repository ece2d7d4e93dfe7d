// Finding what changed since the frame shown before. Comparing the two frames
// row by row runs at memory speed (well under 0.2 ms for the whole frame) and
// needs no help from whoever drew the frame.
#include <algorithm>
#include <cstring>

#include "platform/present.h"

namespace platform::detail {
namespace {

// Changed rows this close together become one band: every band costs the
// window system a request, and a few unchanged rows cost less than that.
constexpr int joinGap = 8;
// More bands than this are not worth separate requests either.
constexpr size_t maxBands = 16;

}  // namespace

void collectDamage(const uint32_t* frame, uint32_t* shown, std::vector<Rect>& bands) {
    bands.clear();
    constexpr size_t rowBytes = screenWidth * sizeof(uint32_t);
    int lastChanged = -joinGap - 1;
    for (int y = 0; y < screenHeight; ++y) {
        const uint32_t* now = frame + static_cast<size_t>(y) * screenWidth;
        uint32_t* before = shown + static_cast<size_t>(y) * screenWidth;
        if (std::memcmp(now, before, rowBytes) == 0) continue;
        int left = 0;
        while (now[left] == before[left]) ++left;
        int right = screenWidth;
        while (now[right - 1] == before[right - 1]) --right;
        std::memcpy(before + left, now + left, static_cast<size_t>(right - left) * sizeof(uint32_t));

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
}

}  // namespace platform::detail
