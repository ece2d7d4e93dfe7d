// Showing composed frames: the frame last presented (what a screenshot of a
// presented frame writes), and a clean start after each platform::init.
#include <algorithm>
#include <vector>

#include "compose/internal.h"

namespace compose::detail {
namespace {

std::vector<uint32_t> presented(static_cast<size_t>(screenWidth) * screenHeight, 0);
std::vector<Rect> changedRows;
int initsSeen = 0;

}  // namespace

void keepUp() {
    const int inits = platform::initCount();
    if (inits == initsSeen) return;
    initsSeen = inits;
    resetDrawState();
    resetDrawList();
    std::fill(presented.begin(), presented.end(), 0u);
}

}  // namespace compose::detail

namespace compose {

using namespace detail;

// Only the way to the window that copies changed rows is given them; the
// others take the whole frame, and `presented` is brought up to date alike.
void present() {
    composeFrame();
    if (platform::presentsChangedRows()) {
        collectDamage(frameBuffer(), presented.data(), changedRows);
    } else {
        copyTouched(frameBuffer(), presented.data());
        changedRows.clear();
    }
    platform::showFrame(frameBuffer(), changedRows);
}

bool savePresentedFrame(const char* path) {
    keepUp();
    return platform::savePng(presented.data(), path);
}

bool saveFrameBuffer(const char* path) { return platform::savePng(frameBuffer(), path); }

}  // namespace compose
