/*
 * Compares the end of a text with a suffix, folding only ASCII letters, so the locale plays no
 * part.
 */
#include "base/text.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    // Refusing shorter texts here also keeps the subtraction below from wrapping.
    if (text.size() <= suffix.size()) return false;
    const size_t from = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (lowerAscii(text[from + i]) != lowerAscii(suffix[i])) return false;
    }
    return true;
}
