// Gamepads, mapped onto the fighters' keys in the key snapshot. The first pad
// connected plays red, the second blue; a pad that goes away frees its side,
// which the longest-waiting extra pad (or the next one plugged in) takes.
#include <algorithm>
#include <array>
#include <deque>

#include <SDL.h>

#include "platform/internal.h"
#include "platform/testing.h"

namespace platform::detail {
namespace {

// The comparisons are strict, so 8000 still counts as centred and 8001 does not. padButtons
// applies the same limit to the y axis.
constexpr int deadZone = 8000;  // of 32767 on the left stick's x axis

// Each code is an index into the 256-byte key snapshot that padsApply fills.
struct SideKeys {
    uint8_t forward, back, shoot, special;
    bool forwardIsRight;  // toward the opponent
};

// Indexed like sides: entry 0 serves the pad in sides[0], entry 1 the pad in sides[1].
constexpr SideKeys sideKeys[2] = {
    {0x20, 0x1E, 0x11, 0x1F, true},   // red: D, A, W, S
    {0xCB, 0xCD, 0xC8, 0xD0, false},  // blue: Left, Right, Up, Down
};
constexpr uint8_t backToTitle = 0x13;  // R

bool enabled = false;
// Open controllers owned here until removed or closeAll closes them; null marks a free side.
std::array<SDL_GameController*, 2> sides{};
// The index is the pad number tests use. These joystick handles are opened and closed apart from
// the controllers in sides and waiting.
std::array<SDL_Joystick*, 8> virtualPads{};  // attached by tests
// Open pads in order of arrival. It holds pads only while both sides are taken, since seat fills
// sides first and removed refills a freed side from here.
std::deque<SDL_GameController*> waiting;

// Device indexes shift as pads come and go; the instance id stays with a pad while it is
// connected, so pads are compared by it.
SDL_JoystickID idOf(SDL_GameController* pad) { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)); }

// Keeps a pad announced twice from being seated twice, where it could hold both sides.
bool known(SDL_JoystickID id) {
    for (SDL_GameController* pad : sides)
        if (pad != nullptr && idOf(pad) == id) return true;
    return std::any_of(waiting.begin(), waiting.end(), [id](SDL_GameController* pad) { return idOf(pad) == id; });
}

// With red free and blue taken, the new pad becomes red and blue stays where it is.
void seat(SDL_GameController* pad) {
    for (SDL_GameController*& side : sides) {
        if (side == nullptr) {
            side = pad;
            return;
        }
    }
    waiting.push_back(pad);
}

// A pad that cannot be opened is skipped and takes no side.
void added(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex) == SDL_FALSE) return;
    if (known(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
    if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) seat(pad);
}

// With A red, B blue and C, D waiting, losing A makes C red; B keeps blue and D waits on.
void removed(SDL_JoystickID id) {
    for (SDL_GameController*& side : sides) {
        if (side != nullptr && idOf(side) == id) {
            SDL_GameControllerClose(side);
            side = nullptr;
            if (!waiting.empty()) {
                side = waiting.front();
                waiting.pop_front();
            }
            return;
        }
    }
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (idOf(*it) == id) {
            SDL_GameControllerClose(*it);
            waiting.erase(it);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
    }
}

void closeAll() {
    for (SDL_GameController*& side : sides) {
        if (side != nullptr) SDL_GameControllerClose(side);
        side = nullptr;
    }
    for (SDL_GameController* pad : waiting) SDL_GameControllerClose(pad);
    waiting.clear();
}

}  // namespace

// Seats nobody itself: pads arrive later through padsHandleEvent, which drops events while enabled
// is false.
void padsStart(bool enable) {
    closeAll();
    enabled = enable && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
}

void padsShutdown() {
    // The controllers are closed before the virtual devices beneath them are detached.
    closeAll();
    for (int i = 0; i < static_cast<int>(virtualPads.size()); ++i) testing::detachPad(i);
    enabled = false;
}

void padsHandleEvent(const void* sdlEvent) {
    if (!enabled) return;
    const auto* event = static_cast<const SDL_Event*>(sdlEvent);
    // SDL puts a device index in which for an added pad but an instance id for a removed one, so
    // the two handlers take different arguments.
    if (event->type == SDL_CONTROLLERDEVICEADDED) added(event->cdevice.which);
    if (event->type == SDL_CONTROLLERDEVICEREMOVED) removed(event->cdevice.which);
}

// Only sets bytes to 1 and clears none, so keys already held in the snapshot stay held. Waiting
// pads have no effect here.
void padsApply(uint8_t keys[256]) {
    if (!enabled || (sides[0] == nullptr && sides[1] == nullptr)) return;
    SDL_GameControllerUpdate();
    for (int s = 0; s < 2; ++s) {
        SDL_GameController* pad = sides[static_cast<size_t>(s)];
        if (pad == nullptr) continue;
        const SideKeys& k = sideKeys[s];
        const int stickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const bool right = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0 || stickX > deadZone;
        const bool left = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0 || stickX < -deadZone;
        // For blue, a stick at 12000 means right; forwardIsRight is false, so the back key 0xCD is
        // set and the forward key 0xCB is left alone.
        if (k.forwardIsRight ? right : left) keys[k.forward] = 1;
        if (k.forwardIsRight ? left : right) keys[k.back] = 1;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0) keys[k.shoot] = 1;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0) keys[k.special] = 1;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0) keys[backToTitle] = 1;
    }
}

uint32_t padButtons() {
    // With no pad there is nothing to update, and updating would make SDL
    // read the display's events once more every frame.
    if (!enabled || (sides[0] == nullptr && sides[1] == nullptr && waiting.empty())) return 0;
    SDL_GameControllerUpdate();
    struct ButtonBit {
        SDL_GameControllerButton button;
        uint32_t bit;
    };
    constexpr ButtonBit buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, padUp},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, padDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, padLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, padRight},
        {SDL_CONTROLLER_BUTTON_A, padSouth},        {SDL_CONTROLLER_BUTTON_B, padEast},
        {SDL_CONTROLLER_BUTTON_START, padStart},    {SDL_CONTROLLER_BUTTON_BACK, padBack},
    };
    uint32_t bits = 0;
    // Adds one pad's buttons to the shared bits: a stick x of -9000 with A held gives padLeft |
    // padSouth, 4 + 16 = 20.
    auto read = [&](SDL_GameController* pad) {
        if (pad == nullptr) return;
        for (const ButtonBit& b : buttons)
            if (SDL_GameControllerGetButton(pad, b.button) != 0) bits |= b.bit;
        const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (x < -deadZone) bits |= padLeft;
        if (x > deadZone) bits |= padRight;
        // SDL's y axis grows downward, so negative is up.
        if (y < -deadZone) bits |= padUp;
        if (y > deadZone) bits |= padDown;
    };
    for (SDL_GameController* pad : sides) read(pad);
    // Unlike in padsApply, pads without a side count too.
    for (SDL_GameController* pad : waiting) read(pad);
    return bits;
}

}  // namespace platform::detail

namespace platform {

uint32_t readPadButtons() { return detail::padButtons(); }

}  // namespace platform

// Virtual pads for tests: SDL's virtual joysticks with the standard
// game-controller layout, so no hardware is needed.
namespace platform::testing {
namespace {

using detail::virtualPads;

// Null for a number out of range or an empty slot, which makes the setters and detachPad do
// nothing.
SDL_Joystick* virtualPad(int pad) {
    if (pad < 0 || static_cast<size_t>(pad) >= virtualPads.size()) return nullptr;
    return virtualPads[static_cast<size_t>(pad)];
}

SDL_GameControllerButton sdlButton(PadButton button) {
    switch (button) {
    case PadButton::South: return SDL_CONTROLLER_BUTTON_A;
    case PadButton::East: return SDL_CONTROLLER_BUTTON_B;
    case PadButton::Back: return SDL_CONTROLLER_BUTTON_BACK;
    case PadButton::DpadLeft: return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case PadButton::DpadRight: return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case PadButton::DpadUp: return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case PadButton::DpadDown: return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case PadButton::Start: return SDL_CONTROLLER_BUTTON_START;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

}  // namespace

// Must come before the added event of an attached pad is handled, or padsHandleEvent ignores it.
bool enablePads() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    detail::enabled = true;
    return true;
}

// Returns the slot in virtualPads, not SDL's device index, or -1 when all eight are taken or SDL
// fails. The pad gets a side only once its added event reaches padsHandleEvent.
int attachPad() {
    size_t slot = 0;
    while (slot < virtualPads.size() && virtualPads[slot] != nullptr) ++slot;
    if (slot == virtualPads.size()) return -1;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit for each axis: with 6 axes, (1 << 6) - 1 = 0x3F. With none left out, axis and button
    // numbers match SDL's controller enums, which the setters below rely on.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "Test Pad";
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex < 0) return -1;
    virtualPads[slot] = SDL_JoystickOpen(deviceIndex);
    if (virtualPads[slot] == nullptr) return -1;
    return static_cast<int>(slot);
}

// The new state shows after SDL's next joystick update, which padsApply and padButtons request
// before reading.
void setPadButton(int pad, PadButton button, bool down) {
    if (SDL_Joystick* joystick = virtualPad(pad))
        SDL_JoystickSetVirtualButton(joystick, sdlButton(button), down ? SDL_PRESSED : SDL_RELEASED);
}

// Clamped before the cast: 40000 would otherwise wrap to -25536 and push the stick left.
void setPadStickX(int pad, int value) {
    if (SDL_Joystick* joystick = virtualPad(pad))
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

// SDL detaches by device index, which may have changed since attachPad, so the current one is
// looked up by instance id.
void detachPad(int pad) {
    SDL_Joystick* joystick = virtualPad(pad);
    if (joystick == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(joystick);
    // Frees the slot for attachPad and makes a second detach harmless.
    virtualPads[static_cast<size_t>(pad)] = nullptr;
}

}  // namespace platform::testing
