#include "online/local_addresses.h"

// winsock2.h before windows.h, which iphlpapi.h brings.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

namespace {

// `visit(address, prefixLength)` for every IPv4 address of an adapter that
// is up, loopback aside, until it answers false.
template <typename Visit>
void eachAddress(Visit visit) {
    // One call with room for a few dozen adapters; a bigger list is retried at its size.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status =
            GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                 nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) return;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
            const uint32_t host = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr;
            if (!visit(host, u->OnLinkPrefixLength)) return;
        }
    }
}

}  // namespace

std::vector<lobby::Endpoint> localAddresses(uint16_t port) {
    std::vector<lobby::Endpoint> found;
    eachAddress([&](uint32_t host, unsigned) {
        lobby::Endpoint e;
        e.host = host;
        e.port = port;
        found.push_back(e);
        return found.size() < lobby::maxLocalAddresses;
    });
    return found;
}

std::vector<uint32_t> localBroadcasts() {
    std::vector<uint32_t> found;
    eachAddress([&](uint32_t host, unsigned prefix) {
        // A network of one address has nobody else on it.
        if (prefix == 0 || prefix >= 32) return true;
        const uint32_t mask = htonl(~0u << (32 - prefix));
        found.push_back(host | ~mask);
        return found.size() < lobby::maxLocalAddresses;
    });
    return found;
}
