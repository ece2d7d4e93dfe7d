/*
 * Builds the connection messages from addresses and build descriptions, putting addresses in
 * capitals.
 */
#include "online/words.h"

namespace online_words {

// Changes only a to z; digits, punctuation and bytes beyond ASCII pass through as they are.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string connectingTo(const std::string& address) { return "CONNECTING TO " + upper(address); }

std::string noGameAnsweredAt(const std::string& address) { return "NO GAME ANSWERED AT " + upper(address); }

std::string hostRuns(const Build& host, const Build& ours) {
    return "THE HOST RUNS " + describe(host) + ", THIS GAME " + describe(ours);
}

}  // namespace online_words
