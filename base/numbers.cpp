/*
 * Turns decimal text into 32 bits, leaving the value alone on failure.
 */
#include "base/numbers.h"

bool parseU32(const std::string& text, uint32_t& value) {
    // Ten digits stay below 10^10, so the 64-bit sum cannot wrap; leading zeros count towards the
    // ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(result);
    return true;
}
