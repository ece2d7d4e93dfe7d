// A saved match: who played it, how it ended, and all it takes to play it
// again exactly: the game as it stood before the match's first frame (its
// generator and frame number with it) and both sides' controls in each frame.
//
// The bytes, little-endian: the magic "HLWDRPLY", the format (u16), the
// file's whole length (u32), the header, the state's canonical bytes, the
// controls as runs of equal frames, and a hash of everything before it (u64).
// A reader tells a file of another kind, one cut short, one damaged and one
// of a later format apart, and accepts only a match that a title frame of
// its start state begins.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "game/state.h"

namespace replay {

constexpr uint16_t format = 1;
// No match runs this long: a count past it is damage, not a match.
constexpr uint32_t maxFrames = 1u << 24;

enum class Mode : uint8_t { Versus = 1, Computer = 2, Online = 3 };
// Who played a side: someone at this machine's keyboard, the computer, or
// the other machine of an online match.
enum class Seat : uint8_t { Here = 1, Computer = 2, Remote = 3 };
enum class Ending : uint8_t { Title = 1, Abandoned = 2 };  // back to the title, or the run left

struct Header {
    std::string gameVersion;
    int64_t date = 0;  // when the match ended, seconds since 1970 (UTC)
    Mode mode = Mode::Versus;
    std::array<Seat, 2> seats{Seat::Here, Seat::Here};  // red, blue
    std::array<uint8_t, 2> levels{0, 0};                // the computer's level, 0 for a person
    Ending ending = Ending::Title;
    bool decided = false;  // someone won the match (its result was reached)
    uint8_t redWins = 0;
    uint8_t blueWins = 0;
    // The checksum of the game after the last frame, with the keys as the
    // controls leave them: how a replay knows it played out the same.
    uint64_t endChecksum = 0;
};

using ::FrameControls;
using ::frameControls;
using ::frameKeys;

struct Replay {
    Header header;
    GameState start;                    // scene title; its frameCount is the match's first frame
    std::vector<FrameControls> frames;  // one for each frame of the match, at least one

    uint32_t firstFrame() const { return start.frameCount; }
    uint32_t lastFrame() const { return start.frameCount + static_cast<uint32_t>(frames.size()) - 1; }
};

// A key state reduced to what the controls hold (the rules read nothing
// else of it).
KeyState controlsOnly(const KeyState& keys);

std::vector<uint8_t> encode(const Replay& replay);
// Fills in the length of a file written up to its hash (at least its magic,
// format and length fields), then appends the hash.
void seal(std::vector<uint8_t>& bytes);
// False with `problem` set to what is wrong ("cut short (10 of 4200 bytes)",
// "damaged (...)", "not a replay file", "made by a later version of the
// game (replay format 2; this one reads 1)").
bool decode(const uint8_t* bytes, size_t size, Replay& replay, std::string& problem);
// decode() of a whole file; `problem` then starts with the path.
bool readFile(const std::string& path, Replay& replay, std::string& problem);

}  // namespace replay
