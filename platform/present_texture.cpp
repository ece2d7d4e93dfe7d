// The texture path: the frame goes into one streaming texture each frame and
// the renderer scales it to the window with its aspect kept. On a GPU this is
// the cheapest way to show a frame.
#include <SDL.h>

#include "platform/present.h"

namespace platform::detail {
namespace {

SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;

}  // namespace

bool textureOpen(SDL_Window* window) {
    textureClose();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) return false;
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
    // The frame buffer's top byte is 0, so the texture must not blend.
    if (texture == nullptr || SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) != 0 ||
        SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight) != 0) {
        textureClose();
        return false;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    return true;
}

void texturePresent(const uint32_t* frame) {
    if (renderer == nullptr) return;
    SDL_UpdateTexture(texture, nullptr, frame, screenWidth * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void textureClose() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
}

}  // namespace platform::detail
