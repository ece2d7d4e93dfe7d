// Lifecycle, window, message pump and pictures written as PNG. The picture is
// composed in memory above the platform (compose/) and shown by one of the
// paths of present.cpp.
// Headless runs open no video at all and a dummy audio device.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include "platform/internal.h"
#include "platform/present.h"
#include "platform/testing.h"

namespace platform::detail {
namespace {

bool initialised = false;
bool headlessMode = false;
bool closed = false;
bool fullScreen = false;
bool audioOpen = false;
SDL_Window* window = nullptr;
std::string errorText;
int inits = 0;
bool repaintRequested = false;  // the window changed: the next frame is drawn whole

void destroyVideo() {
    closePresent();
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
}

int failVideo() {
    setError(SDL_GetError());
    destroyVideo();
    SDL_Quit();
    return -1;
}

int openVideo(const InitOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The surface path copies to the window itself; a window surface that
    // SDL backed with a texture would bring back the cost it saves.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return failVideo();
    // With no display SDL falls back to its invisible drivers; a player would
    // see nothing, so that counts as no display unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        (requested == nullptr || SDL_strcmp(requested, driver) != 0)) {
        const char* display = SDL_getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            SDL_SetError("DISPLAY is not set");
        else
            SDL_SetError("SDL could not open DISPLAY=%s", display);
        return failVideo();
    }
    fullScreen = !options.windowed;
#ifdef __EMSCRIPTEN__
    // The canvas stays 800x600; the page scales it and owns full screen,
    // which a browser grants only inside the key's or click's own handler.
    fullScreen = false;
    const Uint32 flags = 0;
#else
    const Uint32 flags = fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
#endif
    window = SDL_CreateWindow(options.caption != nullptr ? options.caption : "", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, screenWidth, screenHeight, flags);
    if (window == nullptr || !openPresent(window)) return failVideo();
    SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
    return 0;
}

bool openAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Mix_Quit();
        return false;
    }
    return true;
}

// Enough for any address or code a player types in one frame.
constexpr size_t typedLimit = 256;
std::string typed;

void changeFullScreen(bool on) {
#ifdef __EMSCRIPTEN__
    return;  // the page's own
#endif
    if (window == nullptr || on == fullScreen) return;
    fullScreen = on;
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullScreen) SDL_SetWindowSize(window, screenWidth, screenHeight);
    SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
    windowResized();
    repaintRequested = true;
}

}  // namespace

bool headless() { return headlessMode; }
void setError(const std::string& text) { errorText = text; }

}  // namespace platform::detail

namespace platform {

using namespace detail;

int init(const InitOptions& options) {
    if (initialised) end();
    headlessMode = options.headless;
    closed = false;
    typed.clear();
    errorText.clear();
    ++inits;
    repaintRequested = false;
    resetPresentPath();
    if (headlessMode) {
        // The dummy driver really decodes and mixes, with no device behind it.
        // It mixes on a thread, which a page has none of: there the page's own
        // driver mixes, into a context the browser keeps silent until a key.
#ifndef __EMSCRIPTEN__
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
#endif
        if (SDL_Init(0) != 0) {
            setError(SDL_GetError());
            return -1;
        }
    } else if (openVideo(options) != 0) {
        return -1;
    }
    clockStart(headlessMode);
    keyboardStart();
    audioOpen = openAudio();
    if (!headlessMode) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsStart(!headlessMode);
    IMG_Init(IMG_INIT_PNG);
    textStart();
    soundStart(audioOpen);
    if (!headlessMode) startPresentChoice();
    initialised = true;
    return 0;
}

void end() {
    if (!initialised) return;
    endPresentChoice();
    soundShutdown();
    if (audioOpen) {
        Mix_CloseAudio();
        Mix_Quit();
    }
    audioOpen = false;
    textShutdown();
    imagesShutdown();
    IMG_Quit();
    padsShutdown();
    destroyVideo();
    SDL_Quit();
    initialised = false;
}

bool isHeadless() { return headlessMode; }

int initCount() { return inits; }

int pumpMessages() {
    settlePresent();
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT: closed = true; break;
            case SDL_WINDOWEVENT:
                if (window != nullptr && event.window.windowID != SDL_GetWindowID(window)) break;
                switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closed = true; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    windowResized();
                    repaintRequested = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED: windowExposed(); break;
                default: break;
                }
                break;
            case SDL_KEYDOWN:
                if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0 &&
                    event.key.repeat == 0) {
                    changeFullScreen(!fullScreen);
                    keyboardHideReturn(true);
                }
                break;
            case SDL_KEYUP:
                if (event.key.keysym.scancode == SDL_SCANCODE_RETURN) keyboardHideReturn(false);
                break;
            case SDL_TEXTINPUT:
                if (typed.size() + std::strlen(event.text.text) <= typedLimit) typed += event.text.text;
                break;
            default: padsHandleEvent(&event); break;
            }
        }
    }
    return closed ? -1 : 0;
}

bool takeRepaintRequest() {
    const bool requested = repaintRequested;
    repaintRequested = false;
    return requested;
}

std::string takeTypedText() {
    std::string text;
    text.swap(typed);
    return text;
}

std::string clipboardText() {
    if (window == nullptr || SDL_HasClipboardText() == SDL_FALSE) return "";
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

void copyToClipboard(const std::string& text) {
    if (window != nullptr) SDL_SetClipboardText(text.c_str());
}

void setFullScreen(bool on) { changeFullScreen(on); }

bool isFullScreen() { return window != nullptr && fullScreen; }

bool savePng(const uint32_t* pixels, const char* path) {
    if (path == nullptr) {
        setError("no path");
        return false;
    }
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, screenWidth, screenHeight, 24, SDL_PIXELFORMAT_RGB24);
    if (rgb == nullptr) {
        setError(SDL_GetError());
        return false;
    }
    SDL_LockSurface(rgb);
    for (int y = 0; y < screenHeight; ++y) {
        auto* row = static_cast<uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgb->pitch);
        const uint32_t* src = pixels + static_cast<size_t>(y) * screenWidth;
        for (int x = 0; x < screenWidth; ++x) {
            row[3 * x] = static_cast<uint8_t>(src[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(src[x]);
        }
    }
    SDL_UnlockSurface(rgb);
    // IMG_SavePNG closes the file itself and ignores a failing close, which is
    // where a full disk shows when the whole picture fits the stdio buffer.
    SDL_RWops* out = SDL_RWFromFile(path, "wb");
    bool ok = out != nullptr && IMG_SavePNG_RW(rgb, out, 0) == 0;
    if (!ok) setError(SDL_GetError());
    if (out != nullptr && SDL_RWclose(out) != 0 && ok) {
        setError(SDL_GetError());
        ok = false;
    }
    SDL_FreeSurface(rgb);
    return ok;
}

const char* lastError() { return errorText.c_str(); }

void messageBox(const char* text, const char* caption) {
    const char* body = text != nullptr ? text : "";
    const char* title = caption != nullptr ? caption : "";
    if (!headlessMode) settlePresent();
    if (!headlessMode && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, body, window) == 0) return;
    if (title[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", title, body);
    else
        std::fprintf(stderr, "%s\n", body);
}

}  // namespace platform

namespace platform::testing {

void requestQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

bool windowPixels(std::vector<uint32_t>& pixels, int* width, int* height) {
    if (detail::window == nullptr) return false;
    detail::settlePresent();
    SDL_Surface* surface = SDL_GetWindowSurface(detail::window);
    if (surface == nullptr) return false;
    *width = surface->w;
    *height = surface->h;
    pixels.assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0);
    const int pitch = surface->w * static_cast<int>(sizeof(uint32_t));
    return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                             SDL_PIXELFORMAT_RGB888, pixels.data(), pitch) == 0;
}

std::vector<Area> lastWindowUpdate() {
    std::vector<Area> areas;
    for (const Rect& r : detail::surfaceLastUpdate()) areas.push_back(Area{r.x, r.y, r.w, r.h});
    return areas;
}

void resizeWindow(int width, int height) {
    if (detail::window != nullptr) SDL_SetWindowSize(detail::window, width, height);
}

namespace {

void queueReturn(bool down, Uint16 modifiers) {
    SDL_Event key{};
    key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    key.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = modifiers;
    SDL_PushEvent(&key);
}

}  // namespace

void pressAltEnter() { queueReturn(true, KMOD_LALT); }

void releaseEnter() { queueReturn(false, KMOD_NONE); }

bool setClipboardText(const char* text) { return SDL_SetClipboardText(text) == 0; }

void exposeWindow() {
    if (detail::window == nullptr) return;
    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    expose.window.windowID = SDL_GetWindowID(detail::window);
    SDL_PushEvent(&expose);
}

bool softwareRasterizer(const char* glRenderer) { return detail::softwareRasterizer(glRenderer); }

}  // namespace platform::testing
