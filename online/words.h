// What online play says on the screen about the connection, in the same
// words for a player and a watcher.
#pragma once

#include <string>

#include "online/build.h"

namespace online_words {

std::string upper(std::string s);
std::string connectingTo(const std::string& address);
std::string noGameAnsweredAt(const std::string& address);
// No punch got through: the lobby's relay is being tried.
constexpr const char* tryingTheRelay = "NO DIRECT WAY THROUGH: TRYING THE RELAY";
// The other side sent a message longer than any this build knows.
constexpr const char* sentUnreadable = "THE OTHER GAME SENT SOMETHING THIS ONE CANNOT READ";
// The host refused this build, naming both.
std::string hostRuns(const Build& host, const Build& ours);

}  // namespace online_words
