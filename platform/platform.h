// The game's one door to screen, sound, keyboard and clock. Everything behind
// it is SDL2; nothing in front of it includes an SDL header. Handles are plain
// 32-bit integers with -1 for none, and every operation given -1 does nothing.
// Frames are composed above it (compose/), which draws the pictures handed out
// here and gives back each frame to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace platform {

constexpr int screenWidth = 800;
constexpr int screenHeight = 600;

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
// How many times init has run: what is kept above the platform starts afresh
// when this changes.
int initCount();

// Clock: milliseconds, 31 bits, wrapping. In headless runs the clock is
// virtual and only moves when the waits below are called.
int32_t clockMs();
void sleepMs(int ms);  // coarse: may return a little late, never early
void waitOneMs();      // precise 1 ms
// One step of a polling wait with `remainingUs` left: a short nap, or only a
// busy moment when less than a nap's worth is left (virtual clock: +1 ms).
void relax(int64_t remainingUs);
void relaxRealTime(int64_t remainingUs);  // the same step on the real clock, in any run
// A sleep on the real clock, in any run: one that hands a page's thread back
// to the browser (a plain thread sleep would spin there, and hold back the
// network's messages meanwhile).
void sleepRealTimeMicros(int64_t us);
// Monotonic microseconds for pacing and statistics; in headless runs the
// virtual clock times 1000. sleepMicros never returns early.
int64_t clockMicros();
void sleepMicros(int64_t us);
double processCpuSeconds();
// Whether each sleep on the real clock hands control to a host that wakes
// it up to a millisecond late, at a cost a wake-up (a browser's timers).
bool sleepsAreCoarse();
bool realTimeSleepsAreCoarse();  // the same for sleepRealTimeMicros, in any run

// Window messages. Returns -1 once the window has been closed, else 0.
int pumpMessages();

// Showing a frame (800x600 pixels of 0x00RRGGBB, row by row). Whether the
// way frames reach the window wants the rows that changed since the last
// frame shown; then showFrame is given them (bands of rows, each with the
// columns that hold their changes), else the whole frame is sent.
bool presentsChangedRows();
void showFrame(const uint32_t* frame, const std::vector<Rect>& changedRows);
// True once after the window changed size or full-screen state: the next
// frame must be drawn whole.
bool takeRepaintRequest();
// How frames reach the window: "texture" (scaled by the GPU), "surface"
// (changed rows copied to the window's frame buffer) or "none" (headless).
// HOLLOWDRAWN_PRESENT=texture|surface forces a path; unset or "auto", the
// surface path is taken when GL is a software rasterizer or missing. Both
// still answer after end(); presentReason says what the choice was made on
// (the GL renderer's name, for one), empty in headless runs.
const char* presentPath();
const char* presentReason();
// Writes 800x600 pixels as an RGB PNG; false (with SDL's reason in
// lastError()) when the file cannot be written.
bool savePng(const uint32_t* pixels, const char* path);
const char* lastError();

// Images. Loading anything but a regular file (a pipe, a device) fails.
int loadImage(const char* path);
int createImage(int width, int height, const uint32_t* argb);  // for fixtures
SharedImage image(int handle);                                 // null for none
bool imageSize(int handle, int* width, int* height);
void releaseImage(int handle);

// Fonts and text. addFontFile makes a TrueType file's faces available to
// createFont by their family name; it fails for an unreadable or unusable
// file. removeFontFile fails only when the file was never added. createFont
// falls back to the face fontconfig substitutes for an unknown name.
bool addFontFile(const char* path);
bool removeFontFile(const char* path);
int createFont(const char* face, int size, int thickness, int outlineWidth);
// The picture of `text` in `font` and `colour` (0xRRGGBB), outline included,
// whose top-left lies `inset` pixels up and left of where the text is drawn;
// null for no font or no text. Kept for the next time it is asked for.
SharedImage textImage(const char* text, uint32_t colour, int font, int* inset);
// How many pixels wide compose::drawText draws `text` in `font`, outline included; 0
// for no font.
int textWidth(const char* text, int font);
void releaseFont(int font);

// Message box with an OK button; one line on stderr in headless runs.
void messageBox(const char* text, const char* caption);

// Sound. Each loaded sound has its own playback buffers, used in turn.
void setSoundLoadMode(SoundLoadMode mode);
int loadSound(const char* path, int buffers);
void setSoundVolume(int volume, int handle);  // 0..255 -> 10*log10(v/255) dB
void playSound(int handle, PlayType type);    // from the start, returns at once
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
// Puts `text` on the clipboard; nothing in headless runs.
void copyToClipboard(const std::string& text);

// Full screen or an 800x600 window, as Alt+Enter switches; false headless.
void setFullScreen(bool on);
bool isFullScreen();
// What the machine can offer: a browser page has no UDP for online play and
// nothing to quit to.
bool offersOnline();
bool offersQuit();
// A page shows, beside the game, its own address with this host's room code
// in it for the other player to open; an empty code takes it away. Elsewhere
// nothing: the code on the screen is enough.
void offerJoinLink(const std::string& code);

}  // namespace platform
