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
        {"native-room", "that room is a game's, not a page's: join it from the game"},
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
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    page_link::meet("JOIN " + upper);
}

void LobbyClient::watch(const std::string&, int64_t) {
    watching_ = true;
    fail("a page cannot watch a match yet");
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

LobbyClient::Path LobbyClient::pathOf(lobby::Endpoint) const { return Path::Direct; }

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
        } else if (word == "PEER" && (stage_ == Stage::Reaching || stage_ == Stage::Waiting)) {
            // A host waits on for the offer; a joiner makes it (the match connects).
            stage_ = hosting_ ? Stage::Punching : Stage::Ready;
            path_ = Path::Direct;
        } else if (word.rfind("REFUSED ", 0) == 0) {
            fail(refusalWords(word.substr(8)));
        }
    }
    if (stage_ == Stage::Reaching && !reached_ && nowMs - stageSinceMs_ > settings_.reachMs) {
        fail("the lobby at this page's address does not answer");
    }
}
