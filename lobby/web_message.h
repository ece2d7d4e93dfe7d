// What a browser and the lobby say to each other over the WebSocket: short
// text messages, a verb and at most one argument. The reader is strict (one
// spelling of each, nothing left over) and bounded (a message is at most
// maxWebMessage bytes, and the server never gathers more).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t maxWebMessage = 4096;
// A signalling blob (an offer, an answer, a candidate) as the page writes it:
// printable ASCII, tab and line ends, so an SDP goes as it is.
constexpr size_t maxSignalBlob = maxWebMessage - 7;  // "SIGNAL "

// From a page.
struct WebRequest {
    enum class Kind { Malformed, Open, Join, Signal, Leave };
    Kind kind = Kind::Malformed;
    std::string code;  // Join: six characters of the code alphabet, in capitals
    std::string blob;  // Signal: handed unchanged to the other member
};

WebRequest decodeWebRequest(std::string_view text);
std::string encodeWebRequest(const WebRequest& request);

// To a page.
enum class WebRefusal { NoSuchRoom, Taken, NativeRoom, Full, TooOften, Malformed, TooBig, Alone, SaidTooMuch };
std::string webRoom(const std::string& code);  // "ROOM K7M2QX": the page hosts it
std::string webPeer();                         // "PEER": the other member is here
std::string webSignal(std::string_view blob);  // "SIGNAL ...": from the other member
std::string webLeft();                         // "LEFT": the other member went
std::string webRefused(WebRefusal why);        // "REFUSED no-such-room" ...
