// Image handles: pixels live in our own ARGB arrays, loaded once through
// SDL_image and never touched by SDL again.
#include <memory>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/handle_table.h"
#include "platform/internal.h"

namespace platform::detail {
namespace {

HandleTable<const Image> images;

// The surface's pixels as 0xAARRGGBB, row after row with no gaps.
bool convertInto(SDL_Surface* surface, uint32_t* argb) {
    SDL_LockSurface(surface);
    const int failed = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                                         surface->pitch, SDL_PIXELFORMAT_ARGB8888, argb, surface->w * 4);
    SDL_UnlockSurface(surface);
    return failed == 0;
}

bool convertThroughSurface(SDL_Surface* surface, uint32_t* argb) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (converted == nullptr) return false;
    const bool done = convertInto(converted, argb);
    SDL_FreeSurface(converted);
    return done;
}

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
    auto image = std::make_shared<Image>();
    image->width = loaded->w;
    image->height = loaded->h;
    image->pixels.resize(static_cast<size_t>(loaded->w) * static_cast<size_t>(loaded->h));
    // Converted straight into the image's own pixels; a paletted picture,
    // which that cannot convert, goes through a converted surface first.
    const bool converted =
        convertInto(loaded, image->pixels.data()) || convertThroughSurface(loaded, image->pixels.data());
    SDL_FreeSurface(loaded);
    if (!converted) {
        setError(SDL_GetError());
        return -1;
    }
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

SharedImage image(int handle) { return images.share(handle); }

bool imageSize(int handle, int* width, int* height) {
    const Image* image = images.find(handle);
    if (image == nullptr) return false;
    if (width != nullptr) *width = image->width;
    if (height != nullptr) *height = image->height;
    return true;
}

void releaseImage(int handle) { images.release(handle); }

}  // namespace platform
