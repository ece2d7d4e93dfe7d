// The STUN and TURN servers the lobby hands to pages, with TURN credentials
// made fresh for each room in the shared-secret scheme that TURN servers
// such as coturn check (use-auth-secret): the username is
// "<unix expiry>:<room>" and the password base64(HMAC-SHA1(secret, username)),
// so the page holds nothing that outlives its match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t maxIceServers = 8;
constexpr size_t maxIceUrl = 256;
constexpr int64_t turnCredentialSeconds = 4 * 3600;

struct IceServers {
    std::vector<std::string> urls;  // stun:, turn: or turns:, as given
    std::string turnSecret;         // never printed or logged
};

// A URL the lobby will hand on: a stun:, turn: or turns: prefix, then up to
// maxIceUrl printable bytes in all, none that JSON would need escaped.
bool iceUrlReadable(const std::string& url);
bool isTurnUrl(const std::string& url);
std::string turnPassword(const std::string& secret, const std::string& username);
// "ICE [...]": a JSON list of RTCIceServer for a page in `room`; empty
// when no servers are given.
std::string webIce(const IceServers& servers, const std::string& room, int64_t unixSeconds);
