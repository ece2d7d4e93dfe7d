/*
 * Turns the command line into a LobbyOptions. switches::read matches the arguments against
 * switchTable, where each entry ties a switch to a function that checks one value and stores it.
 * Those functions judge a switch by itself. Rules that span several switches (what needs --web,
 * TURN servers and their secret, the lobby's port against the relay range) wait in
 * parseLobbyOptions until the whole line is read, so they hold whatever order the switches come
 * in. A failure leaves one line of text in error.
 */
#include "lobby/options.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "base/numbers.h"
#include "base/switches.h"
#include "online/lobby_protocol.h"

namespace {

using switches::Takes;
using switches::Value;
using Switch = switches::Switch<LobbyOptions>;

// Both bounds are allowed values. The value may have been written even when this returns false, so
// callers parse into a local and store it only after success.
bool number(const std::string& text, uint32_t least, uint32_t most, uint32_t& value) {
    return parseU32(text, value) && value >= least && value <= most;
}

// This and the other named apply functions read *value unchecked, so their table entries must stay
// Takes::Required. Returning false with the problem left empty gives the user the general "will
// not do" message.
bool applyPort(LobbyOptions& o, const Value& value, std::string&) {
    uint32_t n = 0;
    if (!number(*value, 1, 65535, n)) return false;
    o.port = static_cast<uint16_t>(n);
    return true;
}

bool applyBind(LobbyOptions& o, const Value& value, std::string&) {
    in_addr address{};
    if (inet_pton(AF_INET, value->c_str(), &address) != 1) return false;
    o.bindAddress = address.s_addr;
    return true;
}

bool applyRelayPorts(LobbyOptions& o, const Value& value, std::string&) {
    const std::string& text = *value;
    const size_t dash = text.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    // The missing dash is tested first, since dash + 1 would wrap to 0 otherwise. The second
    // number's lower bound is the first, so "300-200" is refused while "300-300" is a range of
    // one.
    if (dash == std::string::npos || !number(text.substr(0, dash), 1, 65535, first) ||
        !number(text.substr(dash + 1), first, 65535, last)) {
        return false;
    }
    o.firstRelayPort = static_cast<uint16_t>(first);
    // Both ends count: 27727-27982 gives 256 ports. The widest range, 1-65535, gives 65535, which
    // still fits 16 bits.
    o.relayPorts = static_cast<uint16_t>(last - first + 1);
    return true;
}

bool applyMaxRooms(LobbyOptions& o, const Value& value, std::string&) {
    uint32_t n = 0;
    if (!number(*value, 1, 1000000, n)) return false;
    o.limits.maxRooms = n;
    return true;
}

bool applyCodePrefix(LobbyOptions& o, const Value& value, std::string&) {
    // Five valid characters pad the prefix to the length of a code, so readCode can judge it by
    // the rules for codes players type. The size test then refuses longer or empty values.
    const std::optional<std::string> code = lobby::readCode(*value + "22222");
    if (value->size() != 1 || !code) return false;
    // Taken from readCode's result, not from the raw value, so the prefix is stored in the form
    // readCode gives codes.
    o.limits.codePrefix = (*code)[0];
    return true;
}

bool applyWeb(LobbyOptions& o, const Value& value, std::string&) {
    struct stat s {};
    // The folder must exist when the lobby starts. An empty value is refused because an empty
    // folder means that there is no web side.
    if (value->empty() || stat(value->c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return false;
    o.web.folder = *value;
    return true;
}

bool applyHttpPort(LobbyOptions& o, const Value& value, std::string&) {
    uint32_t n = 0;
    if (!number(*value, 1, 65535, n)) return false;
    o.web.port = static_cast<uint16_t>(n);
    // The port alone cannot show that the switch was given, as someone may pass the default;
    // parseLobbyOptions needs to know in order to refuse it without --web.
    o.httpPortGiven = true;
    return true;
}

// "http://host[:port]" or "https://...", as a browser writes Origin: no
// path, no user, lower case (the comparison is made in lower case).
bool applyWebOrigin(LobbyOptions& o, const Value& value, std::string&) {
    std::string origin = *value;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!origin.empty() && origin.back() == '/') origin.pop_back();
    const size_t scheme = origin.find("://");
    if (scheme == std::string::npos) return false;
    const std::string name = origin.substr(0, scheme);
    const std::string host = origin.substr(scheme + 3);
    // Brackets and colons let IPv6 hosts and ports through. A slash or an @ is not in the set,
    // which is what keeps out paths and user names.
    const auto hostChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    };
    if ((name != "http" && name != "https") || host.empty() || !std::all_of(host.begin(), host.end(), hostChar))
        return false;
    o.web.origins.push_back(origin);
    return true;
}

bool applyWebProxy(LobbyOptions& o, const Value& value, std::string&) {
    in_addr address{};
    // Zero is refused, because a proxy of 0 stands for no proxy in the check parseLobbyOptions
    // makes.
    if (inet_pton(AF_INET, value->c_str(), &address) != 1 || address.s_addr == 0) return false;
    o.web.proxy = address.s_addr;
    return true;
}

bool applyIceServer(LobbyOptions& o, const Value& value, std::string& problem) {
    // An unreadable URL leaves the problem empty and gets the general message; only the limit
    // needs words of its own, since the URL itself is fine then.
    if (!iceUrlReadable(*value)) return false;
    if (o.web.ice.urls.size() >= maxIceServers) {
        problem = "at most " + std::to_string(maxIceServers) + " servers";
        return false;
    }
    o.web.ice.urls.push_back(*value);
    return true;
}

// The secret's first line, read at once, so that a bad file stops the lobby
// before it serves; the secret itself is never written anywhere.
bool applyTurnSecretFile(LobbyOptions& o, const Value& value, std::string& problem) {
    // The messages below name the file and never its contents. Spaces at the end of the line go,
    // including the carriage return of a file with Windows line ends; spaces at the start are kept
    // as part of the secret.
    std::ifstream file(*value);
    std::string line;
    if (!file || !std::getline(file, line)) {
        problem = "cannot read '" + *value + "'";
        return false;
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.empty()) {
        problem = "'" + *value + "' holds no secret on its first line";
        return false;
    }
    o.web.ice.turnSecret = line;
    return true;
}

// The switches in the order --help lists them; --help and --version share
// a line of their own, and take no value ("--help=x" is still --help).
const Switch switchTable[] = {
    {"--port", "N", Takes::Required, "UDP port of the lobby (default 27726)", applyPort},
    {"--bind", "ADDRESS", Takes::Required,
     "listen on this IPv4 address only, and answer from it\n"
     "(default: every address, answering from the one\nthe route to the player picks)",
     applyBind},
    {"--relay-ports", "A-B", Takes::Required, "UDP ports for relayed matches, one a match\n(default 27727-27982)",
     applyRelayPorts},
    {"--max-rooms", "N", Takes::Required, "rooms open at once (default 4000)", applyMaxRooms},
    {"--code-prefix", "C", Takes::Required,
     "every room code starts with C, one of\n23456789ABCDEFGHJKLMNPQRSTUVWXYZ (one lobby of several)", applyCodePrefix},
    {"--web", "DIR", Takes::Required,
     "also serve the files of DIR to browsers over HTTP,\nand browsers' rooms on a WebSocket at /lobby", applyWeb},
    {"--http-port", "N", Takes::Required, "TCP port of --web (default 8080)", applyHttpPort},
    {"--web-origin", "URL", Takes::Required,
     "let pages of this site (http[s]://host[:port]) use\nthe WebSocket too, besides the lobby's own; repeatable",
     applyWebOrigin},
    {"--web-proxy", "ADDRESS", Takes::Required,
     "a TLS reverse proxy in front of --web at this IPv4\naddress: a page's own address is the last of the\n"
     "X-Forwarded-For it adds, for the per-address limits",
     applyWebProxy},
    {"--ice-server", "URL", Takes::Required,
     "hand pages this STUN or TURN server (stun:, turn: or\nturns: URL) for their matches; repeatable", applyIceServer},
    {"--turn-secret-file", "FILE", Takes::Required,
     "the secret the TURN servers share with the lobby\n(use-auth-secret): each page gets credentials\nfor its room, "
     "good for 4 hours",
     applyTurnSecretFile},
    {"--help", "", Takes::InlineValue, "", [](LobbyOptions& o, const Value&, std::string&) { return o.help = true; }},
    {"--version", "", Takes::InlineValue, "",
     [](LobbyOptions& o, const Value&, std::string&) { return o.version = true; }},
};

// ICE servers are for pages; a TURN server needs the secret, and the secret a TURN server.
bool iceServersFit(const LobbyOptions& o, std::string& error) {
    // The result is read from error, so error must be empty on entry. Without --web, either switch
    // is refused first; a STUN server alone passes, but a STUN server with a secret gets the last
    // message.
    const IceServers& ice = o.web.ice;
    const bool turn = std::any_of(ice.urls.begin(), ice.urls.end(), isTurnUrl);
    if (o.web.folder.empty() && (!ice.urls.empty() || !ice.turnSecret.empty())) {
        error = (ice.urls.empty() ? "--turn-secret-file" : "--ice-server") + std::string(": only with --web");
    } else if (turn && ice.turnSecret.empty()) {
        error = "--ice-server: a turn: or turns: server needs --turn-secret-file";
    } else if (!turn && !ice.turnSecret.empty()) {
        error = "--turn-secret-file: only with a turn: or turns: --ice-server";
    }
    return error.empty();
}

constexpr size_t helpColumn = 22;  // after the two spaces that open a switch's line

}  // namespace

// --help and --version have empty help texts in the table; the line they share is added here by
// hand, at the same column.
std::string lobbyUsage() {
    return "Usage: hollowdrawn-lobby [OPTION]...\n"
           "Gives HOLLOWDRAWN hosts room codes, introduces joiners to them, and relays\n"
           "the matches whose players cannot reach each other directly.\n"
           "\n" +
           switches::helpLines<LobbyOptions>(switchTable, helpColumn) +
           switches::helpLine("--help, --version", "", false, "the usual", helpColumn);
}

// The options are changed as switches are read, so after a false return they may be half filled
// and should not be used.
bool parseLobbyOptions(const std::vector<std::string>& args, LobbyOptions& o, std::string& error) {
    using Kind = switches::Failure::Kind;
    if (const std::optional<switches::Failure> failure = switches::read<LobbyOptions>(switchTable, args, o, false)) {
        if (failure->kind == Kind::Unknown) {
            error = "unknown option '" + failure->argument + "' (see --help)";
        } else if (failure->kind == Kind::MissingValue) {
            error = failure->name + ": a value is missing";
        } else if (!failure->problem.empty()) {
            error = failure->name + ": " + failure->problem;
        } else {
            // The apply function said no without giving a reason, so the value itself is shown.
            error = failure->name + ": '" + failure->value + "' will not do (see --help)";
        }
        return false;
    }
    // Copied once all switches are read, so --bind covers the web side too, even when it comes
    // after --web.
    o.web.bindAddress = o.bindAddress;
    if (o.web.folder.empty() && (o.httpPortGiven || !o.web.origins.empty() || o.web.proxy != 0)) {
        // Names one offending switch even if several were given, in the order of the test above.
        error = (o.httpPortGiven          ? "--http-port"
                 : !o.web.origins.empty() ? "--web-origin"
                                          : "--web-proxy") +
                std::string(": only with --web");
        return false;
    }
    if (!iceServersFit(o, error)) return false;
    // The last port that belongs to the range: 27727 + 256 - 1 = 27982 by default. So --port 27800
    // alone is refused, though --relay-ports was not given.
    const uint32_t lastRelay = uint32_t{o.firstRelayPort} + o.relayPorts - 1;
    if (o.port >= o.firstRelayPort && o.port <= lastRelay) {
        error = "--relay-ports: the range holds the lobby's own --port " + std::to_string(o.port);
        return false;
    }
    return true;
}
