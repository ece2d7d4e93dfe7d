/*
 * Splits an address at its last colon and sets the caller's host and port only when both parts are
 * good.
 */
#include "base/host_port.h"

#include <utility>

#include "base/numbers.h"

bool parsePort(const std::string& text, uint32_t& value) {
    return parseU32(text, value) && value >= 1 && value <= 65535;
}

bool parseHostPort(const std::string& text, std::string& host, uint16_t& portNumber) {
    const size_t colon = text.rfind(':');
    // A local copy, so that 70000, which parsePort() stores before refusing it, never reaches
    // portNumber.
    uint32_t number = portNumber;
    std::string name = text.substr(0, colon);
    // "::1" splits into ":" and "1", and the colon left in the name refuses it.
    if (name.empty() || name.find(':') != std::string::npos) return false;
    if (colon != std::string::npos && !parsePort(text.substr(colon + 1), number)) return false;
    host = std::move(name);
    portNumber = static_cast<uint16_t>(number);
    return true;
}
