// HOST or HOST:PORT as people type them: the switches, the settings file and
// the menu read an address the same way.
#pragma once

#include <cstdint>
#include <string>

// A port from 1 to 65535.
bool parsePort(const std::string& text, uint32_t& value);

// HOST or HOST:PORT (names and IPv4 addresses): splits it, leaving `port` as
// it was when none is given; false when it is neither.
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port);
