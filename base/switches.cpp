/*
 * Lays out one entry of the help text, padding the switch to a column and indenting the help's
 * further lines.
 */
#include "base/switches.h"

#include <algorithm>

namespace switches {

std::string helpLine(const char* name, const char* value, bool inlineValue, const char* help, size_t column) {
    std::string head = name;
    if (*value != '\0') head += std::string(inlineValue ? "" : " ") + value;
    head.resize(std::max(head.size() + 2, column), ' ');
    std::string text = help;
    // With column 20, each newline gains 22 spaces and the search resumes 23 characters on, just
    // past them.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += column + 3) {
        text.insert(at + 1, column + 2, ' ');
    }
    return "  " + head + text + "\n";
}

}  // namespace switches
