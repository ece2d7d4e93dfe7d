// Image handles: pixels live in our own ARGB arrays, loaded once through
// SDL_image and never touched by SDL again.
#include <SDL.h>
#include <SDL_image.h>

#include <memory>

#include "platform/handle_table.h"
#include "platform/internal.h"

namespace platform::detail {
namespace {

HandleTable<const Image> images;

}  // namespace

void imagesShutdown() { images.clear(); }

}  // namespace platform::detail

namespace platform {

using namespace detail;

int loadImage(const char* path) {
    if (!decodable(path)) return -1;
    SDL_Surface* loaded = IMG_Load(path);
    if (loaded == nullptr) {
        setError(SDL_GetError());
        return -1;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) {
        setError(SDL_GetError());
        return -1;
    }
    auto image = std::make_shared<Image>();
    image->width = argb->w;
    image->height = argb->h;
    image->pixels.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
        std::copy(row, row + argb->w, image->pixels.begin() + static_cast<ptrdiff_t>(y) * argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return images.add(std::move(image));
}

int createImage(int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || argb == nullptr) return -1;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    return images.add(std::move(image));
}

void drawImage(int x, int y, int handle, bool transparent) {
    drawPicture(images.share(handle), x, y, transparent, false);
}

void drawImageMirrored(int x, int y, int handle, bool transparent) {
    drawPicture(images.share(handle), x, y, transparent, true);
}

bool imageSize(int handle, int* width, int* height) {
    const Image* image = images.find(handle);
    if (image == nullptr) return false;
    if (width != nullptr) *width = image->width;
    if (height != nullptr) *height = image->height;
    return true;
}

void releaseImage(int handle) { images.release(handle); }

}  // namespace platform
