// The messages two machines exchange in an online match, and their exact
// bytes. Every message starts with its type; the handshake messages carry
// the protocol's magic and version first, so that any two versions can
// still tell each other apart. Decoding checks every length and range and
// refuses anything else: a datagram from the network is never trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/controls.h"

namespace protocol {

constexpr uint32_t magic = 0x44574C48;  // "HLWD" in little-endian bytes
constexpr uint16_t version = 3;
constexpr uint16_t defaultPort = 27725;
constexpr size_t maxInputsPerMessage = 128;
constexpr size_t maxVersionText = 32;
// The largest message there is: inputs with a full load (166 bytes). The
// decoder refuses anything longer, and the connection refuses to gather
// anything much longer than this from fragments.
constexpr size_t maxMessageBytes = 256;
// Frames of input delay a player may ask for; `autoDelay` leaves it to the
// round trip.
constexpr uint8_t maxDelay = 8;
constexpr uint8_t autoDelay = 0xFF;
// A clock echo that has none to echo yet.
constexpr uint16_t nothingHeard = 0xFFFF;
// Watching: the runs of equal frames one message carries, and the bytes of
// the game's state one piece of a watcher's start carries.
constexpr size_t maxRunsPerMessage = 64;
constexpr size_t maxStatePiece = 200;
constexpr size_t maxStateBytes = 16384;

enum class Type : uint8_t {
    Hello = 1,
    Welcome = 2,
    Refuse = 3,
    Inputs = 4,
    Bye = 5,
    Desync = 6,
    Ping = 7,
    Pong = 8,
    Resend = 9,
    WatchStart = 10,
    WatchState = 11,
    WatchInputs = 12,
    WatchAck = 13
};

// Who says hello: someone who plays the other side, or someone who only
// watches the match.
enum class Role : uint8_t { Player = 0, Watcher = 1 };

// The joining machine introduces itself: its build, the fingerprint of its
// rules, the input delay its player asked for, and whether it plays.
struct Hello {
    uint16_t protocol = version;
    std::string gameVersion;
    uint32_t rules = 0;
    uint8_t delay = autoDelay;
    Role role = Role::Player;
};

// The host accepts: both machines start the game from these.
struct Welcome {
    uint16_t protocol = version;
    uint32_t seed = 0;
    uint8_t musicTracks = 0;
    uint8_t delay = 0;  // frames of input delay, the same on both sides
};

// Busy: the match has its opponent; Full: it has all the watchers it takes.
enum class RefuseReason : uint8_t { Version = 1, Busy = 2, Full = 3 };

// The host turns a joiner away, naming its own build.
struct Refuse {
    uint16_t protocol = version;
    RefuseReason reason = RefuseReason::Version;
    std::string gameVersion;
    uint32_t rules = 0;
};

// Sent every frame, unreliably: the sender's inputs the receiver has not
// acknowledged yet (each message carries all of them), what the sender has
// of the receiver's, its clock and the last clock it heard (the round trip),
// and now and then the checksum of a confirmed frame.
struct Inputs {
    uint32_t acknowledged = 0;  // the sender holds the receiver's inputs below this frame
    uint32_t senderFrame = 0;   // the next frame the sender will run
    int8_t advantage = 0;       // how many frames the sender thinks it runs ahead
    uint32_t firstFrame = 0;    // frame of inputs[0]
    std::vector<Controls> inputs;
    std::optional<uint32_t> checksumFrame;
    uint64_t checksum = 0;
    uint32_t clockMs = 0;            // the sender's clock
    uint32_t echoMs = 0;             // the latest clockMs heard from the receiver
    uint16_t heldMs = nothingHeard;  // how long ago that was heard
};

// The sender leaves; its last inputs come along, reliably.
struct Bye {
    uint32_t firstFrame = 0;
    std::vector<Controls> inputs;
};

// The sender found the two games out of step at this frame: its own
// checksum of it, and what it held of the receiver's inputs.
struct Desync {
    uint32_t frame = 0;
    uint64_t checksum = 0;
    uint32_t acknowledged = 0;
};

// The host measures the round trip before it chooses the input delay.
struct Ping {
    uint32_t clockMs = 0;
};
struct Pong {
    uint32_t clockMs = 0;  // the ping's, sent back at once
};

// The sender lacks the receiver's inputs from this frame on, although it
// was sent later ones: send again from here.
struct Resend {
    uint32_t frame = 0;
};

// Both sides' controls in one frame.
using FramePair = FrameControls;

// A watcher's start, reliably: the game as it stood before `frame`, whose
// canonical bytes (`stateBytes` of them, with this hash) follow in pieces,
// and the match's input delay, for the watcher's figures.
struct WatchStart {
    uint32_t frame = 0;
    uint16_t stateBytes = 0;
    uint64_t stateHash = 0;
    uint8_t delay = 0;
};
struct WatchState {
    uint16_t offset = 0;
    std::vector<uint8_t> bytes;  // 1..maxStatePiece
};

// The confirmed frames from `firstFrame` on, sent to a watcher every tick
// until it acknowledges them; runs of equal frames travel once.
struct WatchInputs {
    uint32_t firstFrame = 0;
    std::vector<FramePair> frames;  // at most maxInputsPerMessage
};

// The watcher holds every frame below `frame`.
struct WatchAck {
    uint32_t frame = 0;
};

std::vector<uint8_t> encode(const Hello& m);
std::vector<uint8_t> encode(const Welcome& m);
std::vector<uint8_t> encode(const Refuse& m);
std::vector<uint8_t> encode(const Inputs& m);
std::vector<uint8_t> encode(const Bye& m);
std::vector<uint8_t> encode(const Desync& m);
std::vector<uint8_t> encode(const Ping& m);
std::vector<uint8_t> encode(const Pong& m);
std::vector<uint8_t> encode(const Resend& m);
std::vector<uint8_t> encode(const WatchStart& m);
std::vector<uint8_t> encode(const WatchState& m);
std::vector<uint8_t> encode(const WatchInputs& m);
// How many of `frames`, from the first, one WatchInputs carries: whole runs,
// at most maxRunsPerMessage of them and maxInputsPerMessage frames.
size_t framesThatFit(const std::vector<FramePair>& frames);
std::vector<uint8_t> encode(const WatchAck& m);

// What a datagram turned out to be. A handshake message of another protocol
// version decodes as far as its version (`otherVersion`) and no further; a
// refusal is read whatever its version.
struct Decoded {
    enum class Kind {
        Malformed,
        OtherVersion,
        Hello,
        Welcome,
        Refuse,
        Inputs,
        Bye,
        Desync,
        Ping,
        Pong,
        Resend,
        WatchStart,
        WatchState,
        WatchInputs,
        WatchAck
    } kind = Kind::Malformed;
    uint16_t otherVersion = 0;
    Hello hello;
    Welcome welcome;
    Refuse refuse;
    Inputs inputs;
    Bye bye;
    Desync desync;
    Ping ping;
    Pong pong;
    Resend resend;
    WatchStart watchStart;
    WatchState watchState;
    WatchInputs watchInputs;
    WatchAck watchAck;
};

Decoded decode(const uint8_t* data, size_t size);

}  // namespace protocol
