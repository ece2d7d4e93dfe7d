// What --join, --watch, --lobby and the menu's address fields take: a room
// code, else HOST[:PORT]. One reading for all, so that what one learns (a
// room code) the others can.
#pragma once

#include <cstdint>
#include <string>

// HOST, or HOST:PORT (`port` is `defaultPort` when none is given); false with
// `problem` set when it is neither.
bool readAddress(const std::string& value, uint16_t defaultPort, std::string& host, uint16_t& port,
                 std::string& problem);

// A match to join or watch: a room code, else HOST[:PORT] on the game's port;
// a six-letter machine name is reached by giving its port, or its address.
// Fills `code` or `host` and `port`, clearing the others.
bool readMatch(const std::string& value, std::string& code, std::string& host, uint16_t& port, std::string& problem);
