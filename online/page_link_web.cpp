/*
 * Carries the game's online calls into the page's JavaScript object hollowdrawnRtc. The EM_JS
 * functions hold the JavaScript and take only ints and heap pointers; the functions of page_link
 * turn strings, bools and unsigned values into these and back. No state is kept here between
 * calls: the game polls for events, one a call, through lobbyEvent() and linkEvent().
 */
#include <emscripten.h>

#include "online/page_link.h"

// clang-format off
EM_JS(void, hd_meet, (const char* request), { hollowdrawnRtc.meet(UTF8ToString(request)); });
EM_JS(void, hd_leave_lobby, (), { hollowdrawnRtc.leaveLobby(); });
// The page's words into the game's buffer: their length, or -1 for none.
EM_JS(int, hd_lobby_event, (char* into, int room), {
    const e = hollowdrawnRtc.lobbyEvent();
    if (!e) return -1;
    return stringToUTF8(e.kind === 'text' ? e.text : e.kind, into, room);
});
EM_JS(void, hd_reset, (int hosting), { hollowdrawnRtc.reset(hosting !== 0); });
EM_JS(void, hd_offer, (), { hollowdrawnRtc.offer(); });
// Out pointers are byte addresses, so a shift by 2 gives the HEAP32 index: address 4096 is element
// 1024. A message longer than `room` is not copied, but its length is still told.
EM_JS(int, hd_link_event, (uint8_t* into, int room, int* size, int* reason, int* peer), {
    const e = hollowdrawnRtc.linkEvent();
    if (!e) return 0;
    HEAP32[size >> 2] = e.bytes ? e.bytes.length : 0;
    HEAP32[reason >> 2] = e.reason || 0;
    HEAP32[peer >> 2] = e.peer || 0;
    if (e.bytes && e.bytes.length <= room) HEAPU8.set(e.bytes, into);
    return e.kind;
});
// slice() copies the bytes out of the heap, so the JavaScript side may hold them after the caller
// reuses its buffer.
EM_JS(void, hd_send, (int peer, const uint8_t* bytes, int size, int reliable), {
    hollowdrawnRtc.send(HEAPU8.slice(bytes, bytes + size), reliable !== 0, peer);
});
// A reason above 2^31 - 1 arrives as a negative int; >>> 0 makes it unsigned again, so -1 becomes
// 4294967295.
EM_JS(void, hd_close, (int peer, int reason), { hollowdrawnRtc.close(reason >>> 0, peer); });
EM_JS(int, hd_rtt, (), { return hollowdrawnRtc.rtt(); });
EM_JS(int, hd_relayed, (), { return hollowdrawnRtc.relayed() ? 1 : 0; });
EM_JS(int, hd_lobby_host, (char* into, int room), {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return -1;
    return stringToUTF8(location.host, into, room);
});
// clang-format on

namespace {

constexpr int longestWord = 256;  // the lobby's words to the game are short; a longer one is cut

// stringToUTF8 ends the text with a NUL inside the buffer and returns the length without it, so at
// most 255 bytes come back. A negative length means no word and gives an empty string.
std::string word(int (*read)(char*, int)) {
    char buffer[longestWord];
    const int size = read(buffer, longestWord);
    return size < 0 ? std::string() : std::string(buffer, static_cast<size_t>(size));
}

}  // namespace

namespace page_link {

void meet(const std::string& request) { hd_meet(request.c_str()); }
void leaveLobby() { hd_leave_lobby(); }
std::string lobbyEvent() { return word(hd_lobby_event); }
void reset(bool hosting) { hd_reset(hosting ? 1 : 0); }
void offer() { hd_offer(); }

LinkEvent linkEvent(uint8_t* into, size_t room, size_t& size, uint32_t& reason, int& peer) {
    // Zero to begin with, because a call that finds no event writes nothing; `peer` then keeps the
    // caller's value.
    int whole = 0, why = 0;
    const int kind = hd_link_event(into, static_cast<int>(room), &whole, &why, &peer);
    size = static_cast<size_t>(whole);
    reason = static_cast<uint32_t>(why);
    return kind >= 0 && kind <= 4 ? static_cast<LinkEvent>(kind) : LinkEvent::Unreadable;
}

void send(int peer, const uint8_t* bytes, size_t size, bool reliable) {
    hd_send(peer, bytes, static_cast<int>(size), reliable ? 1 : 0);
}
void close(int peer, uint32_t reason) { hd_close(peer, static_cast<int>(reason)); }
uint32_t roundTripMs() { return static_cast<uint32_t>(hd_rtt()); }
bool relayed() { return hd_relayed() != 0; }
std::string lobbyHost() { return word(hd_lobby_host); }

}  // namespace page_link
