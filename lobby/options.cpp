#include "lobby/options.h"

#include "online/lobby_protocol.h"
#include "base/numbers.h"

const char* const lobbyUsage =
    "Usage: hollowdrawn-lobby [OPTION]...\n"
    "Gives HOLLOWDRAWN hosts room codes, introduces joiners to them, and relays\n"
    "the matches whose players cannot reach each other directly.\n"
    "\n"
    "  --port N              UDP port of the lobby (default 27726)\n"
    "  --relay-ports A-B     UDP ports for relayed matches, one a match\n"
    "                        (default 27727-27982)\n"
    "  --max-rooms N         rooms open at once (default 4000)\n"
    "  --code-prefix C       every room code starts with C, one of\n"
    "                        23456789ABCDEFGHJKLMNPQRSTUVWXYZ (one lobby of several)\n"
    "  --help, --version     the usual\n";

namespace {

bool number(const std::string& text, uint32_t least, uint32_t most, uint32_t& value) {
    return parseU32(text, value) && value >= least && value <= most;
}

bool relayRange(const std::string& text, LobbyOptions& o) {
    const size_t dash = text.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    if (dash == std::string::npos || !number(text.substr(0, dash), 1, 65535, first) ||
        !number(text.substr(dash + 1), first, 65535, last)) {
        return false;
    }
    o.firstRelayPort = static_cast<uint16_t>(first);
    o.relayPorts = static_cast<uint16_t>(last - first + 1);
    return true;
}

}  // namespace

bool parseLobbyOptions(const std::vector<std::string>& args, LobbyOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (name == "--help" || name == "--version") {
            (name == "--help" ? o.help : o.version) = true;
            continue;
        }
        const bool known = name == "--port" || name == "--relay-ports" || name == "--max-rooms" || name == "--code-prefix";
        if (!known) {
            error = "unknown option '" + args[i] + "' (see --help)";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + ": a value is missing";
                return false;
            }
            value = args[++i];
        }
        uint32_t n = 0;
        bool good = false;
        if (name == "--port") {
            good = number(value, 1, 65535, n);
            o.port = static_cast<uint16_t>(n);
        } else if (name == "--relay-ports") {
            good = relayRange(value, o);
        } else if (name == "--max-rooms") {
            good = number(value, 1, 1000000, n);
            o.limits.maxRooms = n;
        } else {
            const std::optional<std::string> code = lobby::readCode(value + "22222");
            good = value.size() == 1 && code.has_value();
            if (good) o.limits.codePrefix = (*code)[0];
        }
        if (!good) {
            error = name + ": '" + value + "' will not do (see --help)";
            return false;
        }
    }
    const uint32_t lastRelay = uint32_t{o.firstRelayPort} + o.relayPorts - 1;
    if (o.port >= o.firstRelayPort && o.port <= lastRelay) {
        error = "--relay-ports: the range holds the lobby's own --port " + std::to_string(o.port);
        return false;
    }
    return true;
}
