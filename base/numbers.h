// Whole numbers as the command line and key scripts write them.
#pragma once

#include <cstdint>
#include <string>

// A decimal unsigned 32-bit number: digits only, no sign, no spaces.
bool parseU32(const std::string& text, uint32_t& value);
