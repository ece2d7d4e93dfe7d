// Hooks for the tests: views into the platform's tables and ways to feed it
// input that a test machine does not have. The game never calls these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// Set-1 code of an SDL scancode (USB usage id), 0 when the key has none.
int setOneCode(int sdlScancode);
// Number of SDL scancodes the table is indexed by.
int scancodeCount();

// Holds an SDL scancode down (or lets it go) on top of the real keyboard, in
// every mode. Cleared by init.
void injectKey(int sdlScancode, bool down);

// Queues the message a closed window sends.
void requestQuit();

// The window: what its frame buffer holds (0xRRGGBB, row by row; false when
// there is no window surface), the rectangles the last present sent on the
// surface path, and ways to change its size as a player would.
bool windowPixels(std::vector<uint32_t>& pixels, int* width, int* height);
struct Area {
    int x, y, w, h;
    bool operator==(const Area&) const = default;
};
std::vector<Area> lastWindowUpdate();
void resizeWindow(int width, int height);
void pressAltEnter();  // queued, handled by pumpMessages
void releaseEnter();   // queued: the Enter key let go
// Puts text on the clipboard, as copying in another program would.
bool setClipboardText(const char* text);
void exposeWindow();  // queued: part of the window was uncovered

// Whether a GL renderer name is one of a software rasterizer.
bool softwareRasterizer(const char* glRenderer);
// Asks GL for its renderer as the choice of present path does, whatever that
// choice was; empty when there is no GL.
std::string probeGl(bool* software);
// Makes the choice ask GL even on a display that offers it no GPU, as it must
// on a display with DRI but without a GPU driver. Kept across init.
void askGlAlways(bool always);

// Mixer volume 0..128 for a sound volume 0..255.
int mixerVolume(int volume);
// What the mixer plays at now (0..128): the music, and the master volume of
// every other sound.
int musicMixerVolume();
int effectsMixerVolume();
// Makes the mixer hand out at most `count` channels, as one short of memory
// would (-1: no limit). Kept across init.
void limitMixerChannels(int count);
// Playback buffers of a decoded sound: how many, which plays next, and
// whether buffer i is sounding.
int soundBufferCount(int handle);
int soundNextBuffer(int handle);
bool soundBufferPlaying(int handle, int buffer);

// Gamepads through SDL virtual joysticks. enablePads starts the game-controller
// subsystem in a headless run; pads connect and disconnect through
// pumpMessages as on a real machine.
enum class PadButton { South, East, Back, DpadLeft, DpadRight, DpadUp, DpadDown, Start };
bool enablePads();
int attachPad();  // test pad number, or -1
void setPadButton(int pad, PadButton button, bool down);
void setPadStickX(int pad, int value);
void detachPad(int pad);

}  // namespace platform::testing
