// Hooks for the tests: views into the platform's tables and ways to feed it
// input that a test machine does not have. The game never calls these.
#pragma once

#include <cstdint>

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

// Mixer volume 0..128 for a sound volume 0..255.
int mixerVolume(int volume);
// Playback buffers of a decoded sound: how many, which plays next, and
// whether buffer i is sounding.
int soundBufferCount(int handle);
int soundNextBuffer(int handle);
bool soundBufferPlaying(int handle, int buffer);

// Gamepads through SDL virtual joysticks. enablePads starts the game-controller
// subsystem in a headless run; pads connect and disconnect through
// pumpMessages as on a real machine.
enum class PadButton { South, East, Back, DpadLeft, DpadRight, DpadUp };
bool enablePads();
int attachPad();  // test pad number, or -1
void setPadButton(int pad, PadButton button, bool down);
void setPadStickX(int pad, int value);
void detachPad(int pad);

}  // namespace platform::testing
