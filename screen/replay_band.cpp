/*
 * Paints the status line and a progress bar, then up to two lines of keys; the filled part lies
 * over the empty bar, so the empty one has to be drawn first.
 */
#include "screen/replay_band.h"

#include <algorithm>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "screen/frame.h"

namespace {

constexpr int barLeft = 10;
constexpr int barRight = 790;
constexpr int barTop = 570;
constexpr int barBottom = 578;
constexpr uint32_t barEmpty = 0x404040;
constexpr uint32_t barFilled = 0xC0C0C0;

constexpr int keysFirstLineY = 10;
constexpr int keysLineGap = 28;
constexpr uint32_t keysColour = 0x808080;

}  // namespace

void drawReplayBand(const ReplayBand& band) {
    drawBandLines({band.status}, noticeColour);
    compose::drawBox(barLeft, barTop, barRight, barBottom, barEmpty);
    const double done = std::clamp(band.progress, 0.0, 1.0);
    // Half way through the match the fill ends at 10 + 0.5 * 780 = 400.
    const int filled = barLeft + static_cast<int>(done * (barRight - barLeft));
    compose::drawBox(barLeft, barTop, filled, barBottom, barFilled);
    for (size_t i = 0; i < band.keys.size() && i < 2; ++i) {
        compose::drawText(10, keysFirstLineY + keysLineGap * static_cast<int>(i), band.keys[i].c_str(), keysColour,
                          font20);
    }
}
