// What a browser and the lobby say to each other over the WebSocket: short
// text messages, a verb and at most one argument. The reader is strict (one
// spelling of each, nothing left over) and bounded (a message is at most
// maxWebMessage bytes, and the server never gathers more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t maxWebMessage = 4096;
// A signalling blob (an offer, an answer, a candidate) as the page writes it:
// printable ASCII, tab and line ends, so an SDP goes as it is.
constexpr size_t maxSignalBlob = maxWebMessage - 7;  // "SIGNAL "

// From a page.
struct WebRequest {
    // Watch, Close and Ping concern a match with a game, which the lobby
    // carries for the page (a bridge): Close says goodbye with a reason,
    // Ping asks for the round trip of the game's side.
    enum class Kind { Malformed, Open, Join, Signal, Leave, Watch, Close, Ping };
    Kind kind = Kind::Malformed;
    std::string code;     // Join, Watch: six characters of the code alphabet, in capitals
    std::string blob;     // Signal: handed unchanged to the other member
    uint32_t reason = 0;  // Close
    uint8_t peer = 0;     // Close: 0 the opponent, else a watcher of the page's match
};

WebRequest decodeWebRequest(std::string_view text);
std::string encodeWebRequest(const WebRequest& request);

// To a page.
enum class WebRefusal { NoSuchRoom, Taken, Full, TooOften, Malformed, TooBig, Alone, SaidTooMuch };
std::string webRoom(const std::string& code);  // "ROOM K7M2QX": the page hosts it
std::string webPeer();                         // "PEER": the other member is here
std::string webSignal(std::string_view blob);  // "SIGNAL ...": from the other member
std::string webLeft();                         // "LEFT": the other member went
std::string webRefused(WebRefusal why);        // "REFUSED no-such-room" ...
// A match with a game: "BRIDGE" (the lobby carries the link from now on),
// "LINKED" (the game is connected), "GONE 3" (it left, with that reason),
// "PONG 40" (the game's side of the round trip, in ms). The match's own
// messages go as binary frames: a channel byte (0 reliable, 1 not), then
// the message.
std::string webBridge();
std::string webLinked();
std::string webGone(uint32_t reason);
std::string webPong(uint32_t gameMs);
// To a page hosting a match: a watcher came, or went. The host's frames for
// it, and its frames to the host, carry its number: the channel byte is
// channel + 2 * number (0 for the opponent).
std::string webWatcher(uint8_t number);
std::string webUnwatched(uint8_t number);
constexpr uint8_t mostWatcherNumber = 127;
constexpr size_t maxBridgedMessage = 1024;  // as the game's ENet gathers at most
