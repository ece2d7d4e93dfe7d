/*
 * Walks the system's interface list for IPv4 addresses, or for broadcast addresses worked out from
 * them, up to lobby::maxLocalAddresses entries, with an empty result when the list cannot be had.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "online/local_addresses.h"

std::vector<lobby::Endpoint> localAddresses(uint16_t port) {
    std::vector<lobby::Endpoint> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* i = list; i != nullptr && found.size() < lobby::maxLocalAddresses; i = i->ifa_next) {
        // An interface may be listed without an address, so the null test comes before the family
        // is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        lobby::Endpoint e;
        e.host = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        e.port = port;
        found.push_back(e);
    }
    // The list is this function's to free; the found addresses are copies and outlive it.
    freeifaddrs(list);
    return found;
}

std::vector<uint32_t> localBroadcasts() {
    std::vector<uint32_t> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* i = list; i != nullptr && found.size() < lobby::maxLocalAddresses; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        // From the address and mask: an address added without "brd" has none of its own.
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        if (mask == 0xFFFFFFFFu) continue;  // a network of one address has nobody else on it
        found.push_back(address | ~mask);
    }
    freeifaddrs(list);
    return found;
}
