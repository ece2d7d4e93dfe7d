/*
 * Tries a typed value as a room code first, and as a host with an optional port only when it is no
 * code.
 */
#include "online/match_address.h"

#include "base/host_port.h"
#include "online/lobby_protocol.h"
#include "online/protocol.h"

bool readAddress(const std::string& value, uint16_t defaultPort, std::string& host, uint16_t& portNumber,
                 std::string& problem) {
    portNumber = defaultPort;
    if (!parseHostPort(value, host, portNumber)) {
        problem = "'" + value + "' is not HOST or HOST:PORT (a port from 1 to 65535)";
        return false;
    }
    return true;
}

bool readMatch(const std::string& value, std::string& code, std::string& host, uint16_t& portNumber,
               std::string& problem) {
    // Cleared first so that reused strings keep no leftover: after a success, a non-empty code
    // means that no host was read.
    code.clear();
    host.clear();
    portNumber = 0;
    if (const auto read = lobby::readCode(value)) {
        code = *read;
        return true;
    }
    return readAddress(value, protocol::defaultPort, host, portNumber, problem);
}
