// The page's side of the lobby: the lobby's WebSocket at the page's own
// origin (web/rtc.js), whose words stand in for the ENet lobby's messages.
// Once the lobby has introduced the two pages, the pages' link is made by
// the page itself (the offer and answer go through the lobby), always direct.
#include <algorithm>
#include <utility>

#include "online/lobby_client.h"
#include "online/page_link.h"

namespace {

// The lobby's refusals to a page, in the words of its refusals to a game.
std::string refusalWords(const std::string& reason) {
    static const std::pair<const char*, const char*> words[] = {
        {"no-such-room", "no room has that code"},
        {"taken", "that room already has its opponent"},
        {"full", "the lobby is full"},
        {"too-often", "too many requests from this address; try again in a minute"},
        {"malformed", "the lobby could not read a message"},
        {"too-big", "the lobby could not read a message"},
        {"alone", "the other player has left the room"},
        {"said-too-much", "the lobby heard too much from this page"},
    };
    for (const auto& [said, meant] : words) {
        if (reason == said) return meant;
    }
    return "the lobby refused";
}

std::string upperCase(std::string code) {
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    return code;
}

}  // namespace

LobbyClient::LobbyClient(_ENetHost* host, Settings settings) : host_(host), settings_(std::move(settings)) {}

LobbyClient::~LobbyClient() { leave(); }

void LobbyClient::openRoom(int64_t nowMs) {
    hosting_ = true;
    stage_ = Stage::Reaching;
    stageSinceMs_ = nowMs;
    page_link::meet("OPEN");
}

void LobbyClient::join(const std::string& code, int64_t nowMs) {
    wantedCode_ = code;
    stage_ = Stage::Reaching;
    stageSinceMs_ = nowMs;
    page_link::meet("JOIN " + upperCase(code));
}

void LobbyClient::watch(const std::string& code, int64_t nowMs) {
    watching_ = true;
    wantedCode_ = code;
    stage_ = Stage::Reaching;
    stageSinceMs_ = nowMs;
    page_link::meet("WATCH " + upperCase(code));
}

bool LobbyClient::handle(const ENetEvent&, int64_t) { return false; }
bool LobbyClient::handleRaw(lobby::Endpoint, const uint8_t*, size_t, int64_t) { return false; }
void LobbyClient::mappedAt(lobby::Endpoint) {}

void LobbyClient::fail(const std::string& why) {
    if (stage_ == Stage::Failed) return;
    error_ = why;
    stage_ = Stage::Failed;
    page_link::leaveLobby();
}

void LobbyClient::leave() {
    page_link::leaveLobby();
    if (stage_ != Stage::Ready && stage_ != Stage::Failed) stage_ = Stage::Idle;
}

LobbyClient::Path LobbyClient::pathOf(lobby::Endpoint) const { return path_; }

void LobbyClient::update(int64_t nowMs) {
    for (std::string word = page_link::lobbyEvent(); !word.empty(); word = page_link::lobbyEvent()) {
        if (word == "opened") {
            reached_ = connected_ = true;
        } else if (word == "closed") {
            connected_ = false;
            // Once the two have met, the lobby has done its part.
            if (stage_ == Stage::Reaching || stage_ == Stage::Waiting) {
                fail(reached_ ? "the lobby closed the connection" : "the lobby at this page's address does not answer");
            }
        } else if (word.rfind("ROOM ", 0) == 0 && hosting_ && stage_ == Stage::Reaching) {
            code_ = word.substr(5);
            stage_ = Stage::Waiting;
            stageSinceMs_ = nowMs;
        } else if ((word == "PEER" || word == "BRIDGE") && (stage_ == Stage::Reaching || stage_ == Stage::Waiting)) {
            // A host waits on for the offer, or for the game the lobby connects;
            // a joiner makes the offer (the match connects), or the lobby connects it.
            stage_ = hosting_ ? Stage::Punching : Stage::Ready;
            path_ = word == "PEER" ? Path::Direct : Path::Relayed;
        } else if (word.rfind("REFUSED ", 0) == 0) {
            fail(refusalWords(word.substr(8)));
        }
    }
    if (stage_ == Stage::Reaching && !reached_ && nowMs - stageSinceMs_ > settings_.reachMs) {
        fail("the lobby at this page's address does not answer");
    }
}
