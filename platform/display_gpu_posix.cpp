// Whether GL on the window's display could reach a GPU at all. Mesa renders
// on a GPU only through DRI3 or DRI2, NVIDIA's driver through NV-GLX; an X
// server with none of them (Xvfb, a display forwarded over SSH) leaves GL a
// software rasterizer, and asking GL's name there would load one for nothing
// (100-150 ms, most of it relocating LLVM). Three questions to the X server
// answer it instead.
#include "platform/present.h"

// After our own headers: Xlib's macros (None, Bool, ...) would clash with them.
#include <SDL.h>
#include <SDL_syswm.h>

namespace platform::detail {

const char* whyNoGpu(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    // SDL has libX11 loaded already; this only takes another reference.
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (x11 == nullptr) return nullptr;
    using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
    bool gpuReachable = query == nullptr;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query != nullptr && query(info.info.x11.display, extension, &opcode, &event, &error) != False)
            gpuReachable = true;
    }
    SDL_UnloadObject(x11);
    return gpuReachable ? nullptr : "no DRI3, DRI2 or NV-GLX on the display";
}

}  // namespace platform::detail
