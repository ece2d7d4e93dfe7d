// Composing the frame: every draw of the game lands in one 800x600 frame
// buffer of 0x00RRGGBB in memory, with exact integer arithmetic, so a frame is
// the same bytes on every machine and in headless runs; present() hands it to
// the platform to show. Pictures (images, rendered text) come from the
// platform by handle.
#pragma once

#include <cstdint>

namespace compose {

enum class BlendMode { None, Subtract };

// Frame buffer: 800x600 pixels of 0x00RRGGBB, row by row. Every draw lands
// here; present() shows it.
const uint32_t* frameBuffer();
void present();
// Composed frames. The draws between beginFrame() and composeFrame() are kept
// rather than drawn; composeFrame() then makes the frame buffer what drawing
// them in that order would, painting again only where they differ from the
// last composed frame's draws. So a frame should begin with an opaque box over
// the whole screen (one that does not is drawn whole, as are the first frame,
// one after any draw outside a composed frame, after a resize or Alt+Enter,
// and after redrawWhole()). HOLLOWDRAWN_REDRAW=whole in the environment draws
// every frame whole. present() composes a frame left open. Each
// platform::init starts over: an empty frame, nothing composed yet.
void beginFrame();
void composeFrame();
void redrawWhole();
// Writes the last presented frame as an RGB PNG; false (with SDL's reason in
// platform::lastError()) when the file cannot be written.
bool savePresentedFrame(const char* path);
// The same for the frame buffer as it is now, presented or not.
bool saveFrameBuffer(const char* path);

// Drawing state and primitives.
void setBlendMode(BlendMode mode, int strength);
void setDrawBright(int r, int g, int b);                        // colour modulation, each 0..255
void drawBox(int x1, int y1, int x2, int y2, uint32_t colour);  // x1..x2-1, y1..y2-1
// Images and text by the platform's handles; -1 draws nothing.
void drawImage(int x, int y, int handle, bool transparent);
void drawImageMirrored(int x, int y, int handle, bool transparent);
void drawText(int x, int y, const char* text, uint32_t colour, int font);
void drawFormattedText(int x, int y, uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace compose
