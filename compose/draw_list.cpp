// Composing a frame from what changed. The draws of a recorded frame are kept
// and compared with the last composed frame's: a draw found in both, in the
// same order, paints the same pixels, so only the areas of the draws that
// differ need painting again. Each such area is painted from scratch with
// every draw that covers it, in their order, starting with the opaque box
// under the whole frame; subtractive blending then gives exactly the pixels a
// frame drawn whole gives.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compose/internal.h"
#include "compose/testing.h"

namespace compose::detail {
namespace {

// Changed areas are gathered in tiles of this many pixels a side.
constexpr int tileSize = 8;
constexpr int tileColumns = screenWidth / tileSize;
constexpr int tileRows = screenHeight / tileSize;
static_assert(tileColumns * tileSize == screenWidth && tileRows * tileSize == screenHeight);
static_assert(tileColumns <= 128);
// Past this share of the screen, painting whole is cheaper than piecewise.
constexpr int wholeAbovePercent = 50;
// Two lists are matched draw by draw up to this many pairs of draws that
// differ from the first and the last on; beyond, all of those count as changed.
constexpr size_t matchLimit = 1 << 16;

std::vector<Draw> recorded, composed;  // this frame's draws, the last composed frame's
bool recording = false;
bool composedShown = false;  // the frame buffer holds `composed` painted
bool wholeAlways = false;    // HOLLOWDRAWN_REDRAW=whole, or a test
int framesWhole = 0;         // statistics for the tests
int framesPiecewise = 0;

// Tiles holding a change, a row of bits per row of tiles.
class TileMask {
public:
    void clear() { rows_.fill({0, 0}); }

    void mark(const Rect& area) {
        const int x0 = area.x / tileSize, x1 = (area.x + area.w - 1) / tileSize;
        const int y0 = area.y / tileSize, y1 = (area.y + area.h - 1) / tileSize;
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) rows_[static_cast<size_t>(ty)][tx / 64] |= uint64_t{1} << (tx % 64);
    }

    int count() const {
        int n = 0;
        for (const Row& row : rows_) n += std::popcount(row[0]) + std::popcount(row[1]);
        return n;
    }

    // The marked tiles as rectangles that do not overlap: runs along each row,
    // each joined to the rectangle above it when that ends in the same run.
    void rectangles(std::vector<Rect>& out) {
        out.clear();
        open_.clear();
        for (int ty = 0; ty < tileRows; ++ty) {
            reaching_.clear();
            for (int tx = 0; tx < tileColumns;) {
                if (!marked(ty, tx)) {
                    ++tx;
                    continue;
                }
                int end = tx;
                while (end < tileColumns && marked(ty, end)) ++end;
                const Rect run{tx * tileSize, ty * tileSize, (end - tx) * tileSize, tileSize};
                const auto above = std::find_if(open_.begin(), open_.end(),
                                                [&](size_t i) { return out[i].x == run.x && out[i].w == run.w; });
                if (above != open_.end()) {
                    out[*above].h += tileSize;
                    reaching_.push_back(*above);
                } else {
                    reaching_.push_back(out.size());
                    out.push_back(run);
                }
                tx = end;
            }
            open_.swap(reaching_);
        }
    }

private:
    using Row = std::array<uint64_t, 2>;
    bool marked(int ty, int tx) const { return (rows_[static_cast<size_t>(ty)][tx / 64] >> (tx % 64) & 1) != 0; }
    std::array<Row, tileRows> rows_{};
    std::vector<size_t> open_, reaching_;  // rectangles reaching the row above, and this one
};

TileMask changed;
std::vector<Rect> areas;
std::vector<uint16_t> lengths;  // the matching's table
std::vector<bool> matchedBefore, matchedNow;

bool opaqueUnderEverything(const Draw& d) {
    return d.area == wholeScreen && d.state.mode == BlendMode::None && (!d.image || !d.transparent);
}

// Pairs the draws of a and b that stay the same, keeping their order (a
// longest common subsequence), and marks every draw left over as changed.
void markChanges(const std::vector<Draw>& a, const std::vector<Draw>& b) {
    size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
    size_t lastA = a.size(), lastB = b.size();
    while (lastA > first && lastB > first && a[lastA - 1] == b[lastB - 1]) {
        --lastA;
        --lastB;
    }
    const size_t n = lastA - first, m = lastB - first;
    matchedBefore.assign(n, false);
    matchedNow.assign(m, false);
    if (n > 0 && m > 0 && n * m <= matchLimit) {
        // lengths[i][j]: common draws of a[first+i..] and b[first+j..].
        const size_t width = m + 1;
        lengths.assign((n + 1) * width, 0);
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                lengths[i * width + j] = a[first + i] == b[first + j]
                                             ? static_cast<uint16_t>(lengths[(i + 1) * width + j + 1] + 1)
                                             : std::max(lengths[(i + 1) * width + j], lengths[i * width + j + 1]);
        for (size_t i = 0, j = 0; i < n && j < m;) {
            if (a[first + i] == b[first + j]) {
                matchedBefore[i++] = true;
                matchedNow[j++] = true;
            } else if (lengths[(i + 1) * width + j] >= lengths[i * width + j + 1]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!matchedBefore[i]) changed.mark(a[first + i].area);
    for (size_t j = 0; j < m; ++j)
        if (!matchedNow[j]) changed.mark(b[first + j].area);
}

void paintWhole() {
    for (const Draw& d : recorded) paint(d, wholeScreen);
    touch(wholeScreen);
    ++framesWhole;
}

void paintAreas() {
    changed.rectangles(areas);
    for (const Rect& area : areas) {
        for (const Draw& d : recorded) paint(d, area);  // each draw clips itself to the area
        touch(area);
    }
    ++framesPiecewise;
}

}  // namespace

bool recordingFrame() { return recording; }

void record(Draw&& draw) { recorded.push_back(std::move(draw)); }

void drawnOutsideFrames() { composedShown = false; }

void resetDrawList() {
    recorded.clear();
    composed.clear();
    recording = false;
    composedShown = false;
    framesWhole = framesPiecewise = 0;
    const char* redraw = std::getenv("HOLLOWDRAWN_REDRAW");
    wholeAlways = redraw != nullptr && std::strcmp(redraw, "whole") == 0;
}

}  // namespace compose::detail

namespace compose {

using namespace detail;

void beginFrame() {
    keepUp();
    if (recording) composeFrame();
    recorded.clear();
    recording = true;
}

void composeFrame() {
    keepUp();
    if (!recording) return;
    recording = false;
    if (platform::takeRepaintRequest()) composedShown = false;
    // Piecewise only over a frame that was itself composed, and when both
    // frames start from an opaque box over the whole screen: every pixel
    // then depends on this frame's draws alone.
    bool whole = wholeAlways || !composedShown || recorded.empty() || composed.empty() ||
                 !opaqueUnderEverything(recorded.front()) || !opaqueUnderEverything(composed.front());
    if (!whole) {
        changed.clear();
        markChanges(composed, recorded);
        const int tiles = changed.count();
        if (tiles == 0) {
            ++framesPiecewise;
        } else if (tiles * 100 > tileColumns * tileRows * wholeAbovePercent) {
            whole = true;
        } else {
            paintAreas();
        }
    }
    if (whole) paintWhole();
    composed.swap(recorded);
    recorded.clear();
    composedShown = true;
}

void redrawWhole() {
    keepUp();
    composedShown = false;
}

}  // namespace compose

namespace compose::testing {

void redrawWholeAlways(bool always) {
    detail::keepUp();
    detail::wholeAlways = always;
}

ComposeCounts composeCounts() {
    detail::keepUp();
    return {detail::framesWhole, detail::framesPiecewise};
}

}  // namespace compose::testing
