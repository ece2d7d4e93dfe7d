// Choosing how frames reach the window. A GPU scales a texture for almost
// nothing; a software rasterizer (a virtual machine, a remote desktop, a
// laptop without its driver) spends a third of a core sampling that texture,
// where copying the changed rows to the window costs a few percent. So the
// texture path is taken when GL runs on a GPU, and the surface path when GL
// is a software rasterizer or missing, or when the display gives GL no way to
// a GPU at all. HOLLOWDRAWN_PRESENT=texture|surface forces either.
#include "platform/present.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/testing.h"

namespace platform::detail {
namespace {

SDL_Window* window = nullptr;
PresentPath path = PresentPath::None;
PresentPath shownPath = PresentPath::None;  // kept after end() for --stats
bool choosing = false;                      // the machine decides, once settled
bool probing = false;
std::string reason;        // what the choice was made on
bool askGlAlways = false;  // tests

void take(PresentPath chosen) {
    path = chosen;
    shownPath = chosen;
}

// Opens `first`, or else the other path.
void openEither(PresentPath first) {
    const bool texture = first == PresentPath::Texture;
    if (texture ? textureOpen(window) : surfaceOpen(window)) {
        take(first);
    } else if (texture ? surfaceOpen(window) : textureOpen(window)) {
        take(texture ? PresentPath::Surface : PresentPath::Texture);
    } else {
        std::fprintf(stderr, "hollowdrawn: cannot show frames in the window: %s\n", SDL_GetError());
    }
}

}  // namespace

PresentPath requestedPath(const char* value, bool* valid) {
    *valid = true;
    if (value == nullptr || value[0] == '\0' || std::strcmp(value, "auto") == 0) return PresentPath::None;
    if (std::strcmp(value, "texture") == 0) return PresentPath::Texture;
    if (std::strcmp(value, "surface") == 0) return PresentPath::Surface;
    *valid = false;
    return PresentPath::None;
}

bool openPresent(SDL_Window* target) {
    window = target;
    take(PresentPath::None);
    choosing = false;
    reason.clear();
    const char* value = SDL_getenv("HOLLOWDRAWN_PRESENT");
    bool valid = true;
    const PresentPath wanted = requestedPath(value, &valid);
    if (!valid)
        std::fprintf(stderr,
                     "hollowdrawn: HOLLOWDRAWN_PRESENT=%s is not texture, surface or auto; choosing by the machine\n",
                     value);
    if (wanted == PresentPath::Texture) {
        if (!textureOpen(window)) return false;
    } else if (wanted == PresentPath::Surface) {
        if (!surfaceOpen(window)) return false;
    } else if (const char* noGpu = askGlAlways ? nullptr : whyNoGpu(window)) {
        // Asking GL would only load a software rasterizer to hear its name.
        reason = noGpu;
        openEither(PresentPath::Surface);
        return path != PresentPath::None;
    } else {
        choosing = true;
        return true;
    }
    reason = "HOLLOWDRAWN_PRESENT";
    take(wanted);
    return true;
}

void startPresentChoice() {
    if (!choosing || probing) return;
    startGlProbe();
    probing = true;
}

void settlePresent() {
    if (!choosing) return;
    choosing = false;
    if (!probing) startGlProbe();  // nothing ran in parallel: ask now
    probing = false;
    std::string renderer;
    const GlKind gl = waitGlProbe(&renderer);
    reason = gl == GlKind::None ? "no GL" : renderer;
    openEither(gl == GlKind::Hardware ? PresentPath::Texture : PresentPath::Surface);
    finishGlProbe();
}

void endPresentChoice() {
    if (choosing) finishGlProbe();
    choosing = probing = false;
}

void closePresent() {
    endPresentChoice();
    textureClose();
    surfaceClose();
    path = PresentPath::None;
    window = nullptr;
}

void windowResized() {
    if (path == PresentPath::Surface) surfaceResized();
}

void windowExposed() {
    if (path == PresentPath::Surface) surfaceExposed();
}

void resetPresentPath() {
    take(PresentPath::None);
    reason.clear();
}

}  // namespace platform::detail

namespace platform {

bool presentsChangedRows() {
    detail::settlePresent();
    return detail::path == detail::PresentPath::Surface;
}

void showFrame(const uint32_t* frame, const std::vector<Rect>& changedRows) {
    detail::settlePresent();
    if (detail::path == detail::PresentPath::Surface) {
        detail::surfacePresent(frame, changedRows);
    } else if (detail::path == detail::PresentPath::Texture) {
        detail::texturePresent(frame);
    }
}

const char* presentPath() {
    switch (detail::shownPath) {
    case detail::PresentPath::Texture: return "texture";
    case detail::PresentPath::Surface: return "surface";
    case detail::PresentPath::None: break;
    }
    return "none";
}

const char* presentReason() { return detail::reason.c_str(); }

}  // namespace platform

namespace platform::testing {

std::string probeGl(bool* software) {
    detail::settlePresent();
    detail::startGlProbe();
    std::string name;
    *software = detail::waitGlProbe(&name) == detail::GlKind::Software;
    detail::finishGlProbe();
    return name;
}

void askGlAlways(bool always) { detail::askGlAlways = always; }

}  // namespace platform::testing
