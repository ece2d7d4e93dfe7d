// How a composed frame reaches the window. Two ways exist: a streaming
// texture that a GPU scales (present_texture.cpp), and a copy of only the
// changed rows into the window's own frame buffer, which costs a machine
// without a GPU far less than a software rasterizer does (present_surface.cpp).
// present.cpp chooses between them by asking what renders GL (gl_probe.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

struct SDL_Window;

namespace platform::detail {

enum class PresentPath { None, Texture, Surface };

// --- Choosing (present.cpp) ---
// HOLLOWDRAWN_PRESENT: "texture" or "surface" force a path; "auto", empty or
// unset choose by the machine (None). Anything else is not valid.
PresentPath requestedPath(const char* value, bool* valid);
// Opens a path for the window; the choice may finish later, on the first
// call of settlePresent. False when no path can show anything.
bool openPresent(SDL_Window* window);
// Starts finding out what renders GL, once everything else SDL sets up at
// start-up is done, so that the game can load its assets meanwhile.
void startPresentChoice();
// Finishes the choice: waits for the GL probe and opens the texture path when
// GL runs on a GPU. Every use of SDL's video calls this first.
void settlePresent();
// Lets the probe finish without opening a path: for an end before the
// first frame.
void endPresentChoice();
void closePresent();
// The window's size or full-screen state changed, or part of it was uncovered.
void windowResized();
void windowExposed();
void resetPresentPath();  // headless runs present nothing

// --- What renders GL (gl_probe.cpp) ---
enum class GlKind { None, Software, Hardware };
// True for the renderer names of software rasterizers (Mesa's llvmpipe,
// softpipe and swrast, and their kind).
bool softwareRasterizer(const char* glRenderer);
// Creates a GL context on a hidden window of a helper thread and reads its
// renderer. While it runs nothing else may use SDL's video calls; the GL
// library stays loaded until finishGlProbe.
void startGlProbe();
GlKind waitGlProbe(std::string* rendererName);
void finishGlProbe();  // after the texture path, if chosen, has been opened
// Why the window's display offers GL no way to a GPU (an X server without
// DRI3 or DRI2, through which Mesa reaches one, and without NV-GLX, NVIDIA's,
// such as Xvfb's or one forwarded over SSH; a page's canvas), or null when
// it may have one.
const char* whyNoGpu(SDL_Window* window);

// --- The texture path (present_texture.cpp) ---
bool textureOpen(SDL_Window* window);
void texturePresent(const uint32_t* frame);
void textureClose();

// --- The surface path (present_surface.cpp) ---
bool surfaceOpen(SDL_Window* window);
// Copies the frame's changed rows (bands of them, as showFrame is given) to
// the window.
void surfacePresent(const uint32_t* frame, const std::vector<Rect>& damage);
void surfaceClose();
void surfaceResized();
void surfaceExposed();
const std::vector<Rect>& surfaceLastUpdate();

// --- Letterboxing and scaling onto a window-sized canvas (letterbox.cpp) ---
struct Canvas {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0;        // in pixels
    uint32_t opaque = 0;  // or-ed into every pixel: the canvas's alpha bits
};

// The 800x600 view inside a window, aspect kept, centred, as SDL's logical
// size puts it on the texture path.
Rect letterboxView(int width, int height);

class Letterbox {
public:
    void resize(int width, int height);
    const Rect& view() const { return view_; }
    // Black outside the view; returns the whole canvas.
    Rect paintBorders(const Canvas& canvas) const;
    // Paints a part of the frame into the view (nearest neighbour when the
    // view is not 800x600) and returns the canvas rectangle it covered.
    Rect paint(const uint32_t* frame, const Rect& part, const Canvas& canvas) const;

private:
    Rect view_;
    std::vector<int> sourceColumn_, sourceRow_;  // per view column/row
    std::vector<int> firstColumn_, firstRow_;    // per frame column/row and one past
};

}  // namespace platform::detail
