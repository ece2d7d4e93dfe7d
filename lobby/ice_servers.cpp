/*
 * Checks server URLs and writes the ICE line for a page. webIce makes one username and password
 * per call and puts them on the TURN entries alone; it escapes nothing, so its URLs must have
 * passed iceUrlReadable.
 */
#include "lobby/ice_servers.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool isTurnUrl(const std::string& url) { return startsWith(url, "turn:") || startsWith(url, "turns:"); }

bool iceUrlReadable(const std::string& url) {
    const bool known = startsWith(url, "stun:") || isTurnUrl(url);
    // For "turn:" the colon is at 4 and prefix is 5, so a bare scheme of size 5 is refused.
    // Without a colon this wraps to 0, but known is false then.
    const size_t prefix = url.find(':') + 1;
    const auto plain = [](char c) { return c > 0x20 && c < 0x7f && c != '"' && c != '\\'; };
    return known && url.size() > prefix && url.size() <= maxIceUrl && std::all_of(url.begin(), url.end(), plain);
}

std::string turnPassword(const std::string& secret, const std::string& username) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(username.data()), username.size(), digest.data(), &size);
    // Base64 writes 4 characters for every 3 bytes begun, and a closing zero: the 20 bytes of
    // SHA-1 become 28 characters.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> text{};
    const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(length));
}

std::string webIce(const IceServers& servers, const std::string& room, int64_t unixSeconds) {
    if (servers.urls.empty()) return "";
    const std::string username = std::to_string(unixSeconds + turnCredentialSeconds) + ":" + room;
    const std::string password = turnPassword(servers.turnSecret, username);
    std::string list;
    for (const std::string& url : servers.urls) {
        list += (list.empty() ? "" : ",") + std::string("{\"urls\":\"") + url + "\"";
        if (isTurnUrl(url)) list += ",\"username\":\"" + username + "\",\"credential\":\"" + password + "\"";
        list += "}";
    }
    return "ICE [" + list + "]";
}
