/*
 * Translates between the text messages of the WebSocket and typed requests, and writes the lobby's
 * replies. decodeWebRequest starts from a Malformed request and sets the kind only after the
 * argument has passed its checks, so a caller need look at nothing but the kind. encodeWebRequest
 * is its counterpart and checks nothing: its fields must already be valid. The functions keep no
 * state, so they can be called in any order.
 */
#include "lobby/web_message.h"

#include <algorithm>
#include <optional>

#include "online/lobby_protocol.h"

namespace {

// The space is part of the verb: a bare "JOIN" matches no branch and stays Malformed, and what
// follows the prefix is the argument alone.
constexpr std::string_view joinVerb = "JOIN ";
constexpr std::string_view signalVerb = "SIGNAL ";
constexpr std::string_view watchVerb = "WATCH ";
constexpr std::string_view closeVerb = "CLOSE ";

// A reason as the page writes it: 1 to 10 digits, no leading zero, within 32 bits.
std::optional<uint32_t> readReason(std::string_view text) {
    // Ten digits reach at most 9999999999, which a 64-bit sum holds with ease, so the range can
    // wait until after the loop: 4294967295 passes, 4294967296 does not.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(n);
}

// readCode takes either case; the page sends capitals, so one spelling.
std::optional<std::string> exactCode(std::string_view code) {
    const std::optional<std::string> read = lobby::readCode(code);
    if (!read || *read != code) return std::nullopt;
    return read;
}

// Bytes above 0x7e fail whether char is signed or not: they are either negative, and so below
// 0x20, or too large.
bool blobByte(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7e); }

// substr stops at the end of a shorter text, so this needs no length check first.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

WebRequest decodeWebRequest(std::string_view text) {
    WebRequest r;
    if (text.size() > maxWebMessage) return r;
    if (text == "OPEN") {
        r.kind = WebRequest::Kind::Open;
    } else if (text == "LEAVE") {
        r.kind = WebRequest::Kind::Leave;
    } else if (text == "PING") {
        r.kind = WebRequest::Kind::Ping;
    } else if (startsWith(text, joinVerb) || startsWith(text, watchVerb)) {
        const bool join = startsWith(text, joinVerb);
        const std::optional<std::string> code = exactCode(text.substr((join ? joinVerb : watchVerb).size()));
        if (!code) return r;
        r.kind = join ? WebRequest::Kind::Join : WebRequest::Kind::Watch;
        r.code = *code;
    } else if (startsWith(text, closeVerb)) {
        // "CLOSE REASON", or "CLOSE REASON WATCHER" from a host to one of its watchers.
        const std::string_view rest = text.substr(closeVerb.size());
        const size_t space = rest.find(' ');
        const std::optional<uint32_t> reason = readReason(rest.substr(0, space));
        // "CLOSE 3" gives reason 3 and peer 0, "CLOSE 3 5" gives reason 3 and watcher 5. "CLOSE 3
        // 5 6" fails, because the second space is no digit.
        const std::optional<uint32_t> peer =
            space == std::string_view::npos ? std::optional<uint32_t>(0) : readReason(rest.substr(space + 1));
        // A written 0 is refused, since leaving the number out already means the opponent. The
        // upper limit also makes the cast to eight bits below lossless.
        if (!reason || !peer || *peer > mostWatcherNumber || (space != std::string_view::npos && *peer == 0)) return r;
        r.kind = WebRequest::Kind::Close;
        r.reason = *reason;
        r.peer = static_cast<uint8_t>(*peer);
    } else if (startsWith(text, signalVerb)) {
        const std::string_view blob = text.substr(signalVerb.size());
        // The verb takes 7 of the 4096 bytes, so the longest blob is 4089.
        if (blob.empty() || blob.size() > maxSignalBlob || !std::all_of(blob.begin(), blob.end(), blobByte)) return r;
        r.kind = WebRequest::Kind::Signal;
        r.blob = blob;
    }
    return r;
}

std::string encodeWebRequest(const WebRequest& request) {
    switch (request.kind) {
    case WebRequest::Kind::Open: return "OPEN";
    case WebRequest::Kind::Leave: return "LEAVE";
    case WebRequest::Kind::Join: return std::string(joinVerb) + request.code;
    case WebRequest::Kind::Signal: return std::string(signalVerb) + request.blob;
    case WebRequest::Kind::Watch: return std::string(watchVerb) + request.code;
    case WebRequest::Kind::Close:
        return std::string(closeVerb) + std::to_string(request.reason) +
               (request.peer == 0 ? "" : " " + std::to_string(request.peer));
    case WebRequest::Kind::Ping: return "PING";
    case WebRequest::Kind::Malformed: break;
    }
    // Malformed has no spelling; the empty text it gives decodes to Malformed again.
    return "";
}

std::string webRoom(const std::string& code) { return "ROOM " + code; }
std::string webPeer() { return "PEER"; }
// Same prefix as in a page's own request, so a blob reaches the other member in the form it was
// sent.
std::string webSignal(std::string_view blob) { return std::string(signalVerb) + std::string(blob); }
std::string webLeft() { return "LEFT"; }
std::string webBridge() { return "BRIDGE"; }
std::string webLinked() { return "LINKED"; }
std::string webGone(uint32_t reason) { return "GONE " + std::to_string(reason); }
std::string webPong(uint32_t gameMs) { return "PONG " + std::to_string(gameMs); }
std::string webWatcher(uint8_t number) { return "WATCHER " + std::to_string(number); }
std::string webUnwatched(uint8_t number) { return "UNWATCHED " + std::to_string(number); }

std::string webRefused(WebRefusal why) {
    switch (why) {
    case WebRefusal::NoSuchRoom: return "REFUSED no-such-room";
    case WebRefusal::Taken: return "REFUSED taken";
    case WebRefusal::Full: return "REFUSED full";
    case WebRefusal::TooOften: return "REFUSED too-often";
    case WebRefusal::Malformed: return "REFUSED malformed";
    case WebRefusal::TooBig: return "REFUSED too-big";
    case WebRefusal::Alone: return "REFUSED alone";
    case WebRefusal::SaidTooMuch: return "REFUSED said-too-much";
    }
    // Reached only with a value outside the enum, as each named refusal returns above.
    return "REFUSED";
}
