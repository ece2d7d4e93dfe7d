// Room codes and match tokens from the kernel's random source: nobody can
// work out the next code from the ones before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "online/lobby_protocol.h"

void secureRandom(uint8_t* out, size_t size);
// A fresh code; with a `prefix` (a character of the alphabet) it starts with it.
std::string newRoomCode(char prefix);
lobby::Token newToken();
