// A page cannot broadcast or listen on UDP: it announces nothing and hears
// no games, and says so.
#include <utility>

#include "online/lan_games.h"

namespace lan {

const char* unavailableHere() { return "games on this network cannot be found from a browser"; }

std::string thisMachineName() { return "BROWSER"; }

Announcer::Announcer(uint16_t gamePort, std::string name, uint16_t port)
    : socket_(-1), gamePort_(gamePort), port_(port), name_(std::move(name)) {}

Announcer::~Announcer() = default;

void Announcer::tick(int64_t /*nowMs*/) {}

Finder::Finder(uint16_t /*port*/) : socket_(-1) {}

Finder::~Finder() = default;

bool Finder::listening() const { return false; }

uint16_t Finder::port() const { return 0; }

void Finder::poll(int64_t /*nowMs*/) {}

void Finder::heard(lobby::Endpoint /*from*/, const Beacon& /*beacon*/, int64_t /*nowMs*/) {}

}  // namespace lan
