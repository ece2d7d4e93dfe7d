#include "lobby/web_message.h"

#include <algorithm>

#include "online/lobby_protocol.h"

namespace {

constexpr std::string_view joinVerb = "JOIN ";
constexpr std::string_view signalVerb = "SIGNAL ";

bool blobByte(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7e); }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

WebRequest decodeWebRequest(std::string_view text) {
    WebRequest r;
    if (text.size() > maxWebMessage) return r;
    if (text == "OPEN") {
        r.kind = WebRequest::Kind::Open;
    } else if (text == "LEAVE") {
        r.kind = WebRequest::Kind::Leave;
    } else if (startsWith(text, joinVerb)) {
        const std::string_view code = text.substr(joinVerb.size());
        // readCode takes either case; the page sends capitals, so one spelling.
        const std::optional<std::string> read = lobby::readCode(code);
        if (!read || *read != code) return r;
        r.kind = WebRequest::Kind::Join;
        r.code = *read;
    } else if (startsWith(text, signalVerb)) {
        const std::string_view blob = text.substr(signalVerb.size());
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
    case WebRequest::Kind::Malformed: break;
    }
    return "";
}

std::string webRoom(const std::string& code) { return "ROOM " + code; }
std::string webPeer() { return "PEER"; }
std::string webSignal(std::string_view blob) { return std::string(signalVerb) + std::string(blob); }
std::string webLeft() { return "LEFT"; }

std::string webRefused(WebRefusal why) {
    switch (why) {
    case WebRefusal::NoSuchRoom: return "REFUSED no-such-room";
    case WebRefusal::Taken: return "REFUSED taken";
    case WebRefusal::NativeRoom: return "REFUSED native-room";
    case WebRefusal::Full: return "REFUSED full";
    case WebRefusal::TooOften: return "REFUSED too-often";
    case WebRefusal::Malformed: return "REFUSED malformed";
    case WebRefusal::TooBig: return "REFUSED too-big";
    case WebRefusal::Alone: return "REFUSED alone";
    case WebRefusal::SaidTooMuch: return "REFUSED said-too-much";
    }
    return "REFUSED";
}
