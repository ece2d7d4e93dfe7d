// The page's JavaScript side of online play (web/rtc.js), as C calls: the
// lobby's WebSocket and the data channels of the match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace page_link {

enum class LinkEvent { None, Connected, Message, Disconnected, Unreadable };

// The lobby: OPEN or JOIN CODE once its WebSocket opens.
void meet(const std::string& request);
void leaveLobby();
// The next word from the lobby: "opened", "closed", or its text (ROOM CODE,
// PEER, LEFT, REFUSED reason); empty when there is none.
std::string lobbyEvent();

// A new link, as the side that answers (a host) or that offers (a joiner).
void reset(bool hosting);
void offer();
// The next event of the link; a message's bytes go to `into` (up to `room`),
// and its whole size comes back in `size`, a disconnection's reason in
// `reason`, whose it is in `peer`: 0 the opponent, else a host's watcher,
// which comes through the lobby.
LinkEvent linkEvent(uint8_t* into, size_t room, size_t& size, uint32_t& reason, int& peer);
void send(int peer, const uint8_t* bytes, size_t size, bool reliable);
void close(int peer, uint32_t reason);
uint32_t roundTripMs();
// Whether the link goes through a TURN relay, as last measured.
bool relayed();
// The page's own host, where its lobby would be; empty outside a page or
// for a page opened from a file.
std::string lobbyHost();

}  // namespace page_link
