// The game's one door to screen, sound, keyboard and clock. Everything behind
// it is SDL2; nothing in front of it includes an SDL header. Handles are plain
// 32-bit integers with -1 for none, and every operation given -1 does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int screenWidth = 800;
constexpr int screenHeight = 600;

enum class BlendMode { None, Subtract };
enum class PlayType { Background, Loop };
enum class SoundLoadMode { Decode, Stream };

struct InitOptions {
    bool windowed = false;  // an 800x600 resizable window instead of full screen
    bool headless = false;  // no window, dummy audio, virtual clock
    const char* caption = "HOLLOWDRAWN";
};

// Lifecycle. init returns 0, or -1 when the display cannot be opened (then
// nothing else is set up). end closes the window and frees every handle left.
int init(const InitOptions& options);
void end();
bool isHeadless();

// Clock: milliseconds, 31 bits, wrapping. In headless runs the clock is
// virtual and only moves when the waits below are called.
int32_t clockMs();
void sleepMs(int ms);  // coarse: may return a little late, never early
void waitOneMs();      // precise 1 ms
// One step of a polling wait with `remainingUs` left: a short nap, or only a
// busy moment when less than a nap's worth is left (virtual clock: +1 ms).
void relax(int64_t remainingUs);
void relaxRealTime(int64_t remainingUs);  // the same step on the real clock, in any run
// Monotonic microseconds for pacing and statistics; in headless runs the
// virtual clock times 1000. sleepMicros never returns early.
int64_t clockMicros();
void sleepMicros(int64_t us);
double processCpuSeconds();

// Window messages. Returns -1 once the window has been closed, else 0.
int pumpMessages();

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
// every frame whole. present() composes a frame left open.
void beginFrame();
void composeFrame();
void redrawWhole();
// How frames reach the window: "texture" (scaled by the GPU), "surface"
// (changed rows copied to the window's frame buffer) or "none" (headless).
// HOLLOWDRAWN_PRESENT=texture|surface forces a path; unset or "auto", the
// surface path is taken when GL is a software rasterizer or missing. Both
// still answer after end(); presentReason says what the choice was made on
// (the GL renderer's name, for one), empty in headless runs.
const char* presentPath();
const char* presentReason();
// Writes the last presented frame as an RGB PNG; false (with SDL's reason in
// lastError()) when the file cannot be written.
bool savePresentedFrame(const char* path);
// The same for the frame buffer as it is now, presented or not.
bool saveFrameBuffer(const char* path);
const char* lastError();

// Drawing state and primitives.
void setBlendMode(BlendMode mode, int strength);
void setDrawBright(int r, int g, int b);  // colour modulation, each 0..255
void drawBox(int x1, int y1, int x2, int y2, uint32_t colour);  // x1..x2-1, y1..y2-1

// Images. Loading anything but a regular file (a pipe, a device) fails.
int loadImage(const char* path);
int createImage(int width, int height, const uint32_t* argb);  // for fixtures
void drawImage(int x, int y, int handle, bool transparent);
void drawImageMirrored(int x, int y, int handle, bool transparent);
bool imageSize(int handle, int* width, int* height);
void releaseImage(int handle);

// Fonts and text. addFontFile makes a TrueType file's faces available to
// createFont by their family name; it fails for an unreadable or unusable
// file. removeFontFile fails only when the file was never added. createFont
// falls back to the face fontconfig substitutes for an unknown name.
bool addFontFile(const char* path);
bool removeFontFile(const char* path);
int createFont(const char* face, int size, int thickness, int outlineWidth);
void drawText(int x, int y, const char* text, uint32_t colour, int font);
void drawFormattedText(int x, int y, uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// How many pixels wide drawText draws `text` in `font`, outline included; 0
// for no font.
int textWidth(const char* text, int font);
void releaseFont(int font);

// Message box with an OK button; one line on stderr in headless runs.
void messageBox(const char* text, const char* caption);

// Sound. Each loaded sound has its own playback buffers, used in turn.
void setSoundLoadMode(SoundLoadMode mode);
int loadSound(const char* path, int buffers);
void setSoundVolume(int volume, int handle);  // 0..255 -> 10*log10(v/255) dB
void playSound(int handle, PlayType type);   // from the start, returns at once
void stopSound(int handle);
bool soundPlaying(int handle);
void releaseSound(int handle);
// The player's volumes, 0..100 percent of each sound's own volume: one for the
// music (streamed sounds), one for everything else. Both are 100 after init.
void setMusicVolume(int percent);
void setEffectsVolume(int percent);

// Keyboard (and pads, mapped onto keys): byte k is 1 while the key of set-1
// scan code k is down. All 0 in headless runs.
void readKeys(uint8_t keys[256]);
// The two halves of readKeys: the keyboard alone (the whole snapshot
// written), and the pads alone, ORed onto the fighters' keys (W A S D, the
// arrows, R) in `keys`.
void readKeyboard(uint8_t keys[256]);
void readPadKeys(uint8_t keys[256]);

// The name of the key of set-1 code `code` as SDL spells it ("W", "Left",
// "Right Shift", "Keypad 4"), in the keyboard's layout once a window is open;
// empty for none. keyByName reads such a name back (case aside): 0 for none.
std::string keyName(int code);
int keyByName(const std::string& name);

// Buttons held on any pad, the left stick counted as the D-pad: for menus.
constexpr uint32_t padUp = 1, padDown = 2, padLeft = 4, padRight = 8;
constexpr uint32_t padSouth = 16, padEast = 32, padStart = 64, padBack = 128;
uint32_t readPadButtons();

// Text the keyboard typed (UTF-8) since the last call, as pumpMessages
// collected it; the clipboard's text. Both empty in headless runs.
std::string takeTypedText();
std::string clipboardText();

// Full screen or an 800x600 window, as Alt+Enter switches; false headless.
void setFullScreen(bool on);
bool isFullScreen();
// What the machine can offer: a browser page has no UDP for online play and
// nothing to quit to.
bool offersOnline();
bool offersQuit();

}  // namespace platform
