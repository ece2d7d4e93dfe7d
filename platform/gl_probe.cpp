// Which GL renderer this machine has. Loading a GL driver takes a software
// rasterizer's machine 100-150 ms (most of it relocating LLVM), longer than
// loading the whole asset pack, so the probe runs on a helper thread while the
// game loads, and the answer is read before the first frame is shown. SDL's
// video calls are not made from two threads at once: until waitGlProbe the
// main thread leaves video alone (present.cpp sees to that).
#include <array>
#include <cctype>
#include <string>

#include <SDL.h>

#include "platform/present.h"

namespace platform::detail {
namespace {

// An SDL thread rather than a std::thread: SDL frees what it keeps per thread
// (its error text) only for threads it started.
SDL_Thread* probe = nullptr;
GlKind found = GlKind::None;
std::string foundName;
bool libraryHeld = false;  // one reference to the GL library, kept for the texture path

constexpr unsigned glRendererString = 0x1F01;  // GL_RENDERER

int run(void*) {
    found = GlKind::None;
    foundName.clear();
    libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!libraryHeld) return 0;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return 0;
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        using GetString = const unsigned char* (*)(unsigned);
        const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = getString != nullptr ? getString(glRendererString) : nullptr;
        if (name != nullptr) {
            foundName = reinterpret_cast<const char*>(name);
            found = softwareRasterizer(foundName.c_str()) ? GlKind::Software : GlKind::Hardware;
        }
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return 0;
}

bool containsNoCase(const std::string& text, const char* word) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

}  // namespace

// Mesa's rasterizers on the processor, also beneath zink ("zink (llvmpipe
// ...)"), and the software renderers other GL stacks name so.
bool softwareRasterizer(const char* glRenderer) {
    if (glRenderer == nullptr) return false;
    static constexpr std::array<const char*, 6> names = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer", "gdi generic"};
    const std::string text = glRenderer;
    for (const char* name : names)
        if (containsNoCase(text, name)) return true;
    return false;
}

void startGlProbe() {
    if (probe != nullptr) return;
    probe = SDL_CreateThread(run, "gl probe", nullptr);
    if (probe == nullptr) run(nullptr);  // no thread to be had: ask now
}

GlKind waitGlProbe(std::string* rendererName) {
    if (probe != nullptr) SDL_WaitThread(probe, nullptr);
    probe = nullptr;
    if (rendererName != nullptr) *rendererName = foundName;
    return found;
}

void finishGlProbe() {
    waitGlProbe(nullptr);
    if (libraryHeld) SDL_GL_UnloadLibrary();
    libraryHeld = false;
}

}  // namespace platform::detail
