/*
 * Fills buffers from getrandom, and builds room codes and tokens on that; a failing source ends
 * the process.
 */
#include "lobby/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void secureRandom(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(out + done, size - done, 0);
        // A signal came before any bytes did: ask again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Without a random source every code would be guessable: better none.
            std::perror("hollowdrawn-lobby: getrandom");
            std::abort();
        }
        // getrandom may return fewer bytes than asked, so the loop goes on from there.
        done += static_cast<size_t>(n);
    }
}

std::string newRoomCode(char prefix) {
    static_assert(lobby::codeAlphabet.size() == 32, "a byte's low five bits pick a character without bias");
    uint8_t bytes[lobby::codeLength];
    secureRandom(bytes, sizeof bytes);
    std::string code;
    // Each character answers to 8 of the 256 byte values: 229 & 31 picks index 5.
    for (uint8_t b : bytes) code.push_back(lobby::codeAlphabet[b & 31]);
    if (prefix != 0) code[0] = prefix;
    return code;
}

lobby::Token newToken() {
    lobby::Token t;
    secureRandom(t.data(), t.size());
    return t;
}
