// What the platform hands the compositor (compose/) and takes back from it:
// pictures as our own pixels, decoded or rendered once, and rectangles of the
// screen. Plain values; nothing here touches SDL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A rectangle of pixels: columns x..x+w-1, rows y..y+h-1.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    bool empty() const { return w <= 0 || h <= 0; }
};

// An image kept as our own 0xAARRGGBB pixels, row by row. Shared, so that a
// frame's draws keep the pictures they show alive.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
using SharedImage = std::shared_ptr<const Image>;

}  // namespace platform
