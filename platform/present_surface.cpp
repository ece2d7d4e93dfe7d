// The surface path: the window's own frame buffer (SDL's window surface
// without GL behind it) receives only the rows that changed since the last
// frame, scaled when the window is not 800x600, and only those rows go to the
// window system. An unchanged frame costs one comparison and nothing more.
#include <cstring>

#include <SDL.h>

#include "platform/present.h"

namespace platform::detail {
namespace {

SDL_Window* target = nullptr;
SDL_Surface* seen = nullptr;  // the surface painted last, and its size
int seenWidth = 0, seenHeight = 0;
bool repaint = true;  // the bars and the whole frame again
bool resend = false;  // the whole window again, as it is
Letterbox letterbox;
bool direct = true;             // the surface holds 32-bit 0x??RRGGBB
std::vector<uint32_t> staging;  // else frames are painted here and converted
std::vector<Rect> updates;
std::vector<SDL_Rect> sdlRects;

bool directFormat(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 && format->Bmask == 0xFF;
}

void adopt(SDL_Surface* surface) {
    seen = surface;
    seenWidth = surface->w;
    seenHeight = surface->h;
    letterbox.resize(surface->w, surface->h);
    direct = directFormat(surface->format);
    if (direct)
        staging.clear();
    else
        staging.assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0);
}

void convertFromStaging(SDL_Surface* surface) {
    const int stagingPitch = surface->w * static_cast<int>(sizeof(uint32_t));
    for (const Rect& r : updates) {
        const uint32_t* from = staging.data() + static_cast<size_t>(r.y) * static_cast<size_t>(surface->w) + r.x;
        auto* to = static_cast<uint8_t*>(surface->pixels) +
                   static_cast<size_t>(r.y) * static_cast<size_t>(surface->pitch) +
                   static_cast<size_t>(r.x) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, stagingPitch, surface->format->format, to,
                          surface->pitch);
    }
}

}  // namespace

bool surfaceOpen(SDL_Window* window) {
    surfaceClose();
    if (SDL_GetWindowSurface(window) == nullptr) return false;
    target = window;
    return true;
}

void surfacePresent(const uint32_t* frame, const std::vector<Rect>& damage) {
    updates.clear();
    if (target == nullptr) return;
    // SDL hands out a new surface after the window's size changed.
    SDL_Surface* surface = SDL_GetWindowSurface(target);
    if (surface == nullptr) return;
    if (surface != seen || surface->w != seenWidth || surface->h != seenHeight) repaint = true;
    if (!repaint && !resend && damage.empty()) return;
    if (repaint) adopt(surface);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const Canvas canvas = direct ? Canvas{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h,
                                          surface->pitch / static_cast<int>(sizeof(uint32_t)), surface->format->Amask}
                                 : Canvas{staging.data(), surface->w, surface->h, surface->w, 0xFF000000u};
    if (repaint) {
        letterbox.paintBorders(canvas);
        letterbox.paint(frame, Rect{0, 0, screenWidth, screenHeight}, canvas);
        updates.push_back(Rect{0, 0, surface->w, surface->h});
    } else {
        for (const Rect& band : damage) {
            const Rect painted = letterbox.paint(frame, band, canvas);
            if (painted.w > 0 && painted.h > 0) updates.push_back(painted);
        }
        if (resend) updates.assign(1, Rect{0, 0, surface->w, surface->h});
    }
    if (!direct) convertFromStaging(surface);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    repaint = resend = false;
    if (updates.empty()) return;

    sdlRects.clear();
    for (const Rect& r : updates) sdlRects.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    SDL_UpdateWindowSurfaceRects(target, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

void surfaceClose() {
    target = nullptr;
    seen = nullptr;
    seenWidth = seenHeight = 0;
    repaint = true;
    resend = false;
    staging.clear();
    staging.shrink_to_fit();
    updates.clear();
}

void surfaceResized() { repaint = true; }
void surfaceExposed() { resend = true; }
const std::vector<Rect>& surfaceLastUpdate() { return updates; }

}  // namespace platform::detail
