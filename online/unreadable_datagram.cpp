/*
 * Walks a received datagram command by command and stops at the first message over the host's
 * limit. The leading flags fix where the commands begin, and a checksum, if the host uses one,
 * must hold before any command is read. Anything cut short or unknown ends the walk with false,
 * which leaves the datagram to ENet.
 */
#include "online/unreadable_datagram.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Takes the most significant byte first, so 0x01 0x02 gives 258. At most four bytes fit the
// result, and the caller must have checked that they are there.
uint32_t readBig(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// ENet's own check: the CRC of the datagram with the connection's id in
// the checksum's place. A damaged datagram is ENet's to drop, not a fault
// of the sender.
bool checksumHolds(const ENetHost& host, const ENetPeer& from, size_t at) {
    if (host.checksum == nullptr) return true;
    uint8_t* field = host.receivedData + at;
    enet_uint32 claimed = 0;
    std::memcpy(&claimed, field, sizeof claimed);
    const enet_uint32 id = from.connectID;
    std::memcpy(field, &id, sizeof id);
    ENetBuffer buffer{};
    buffer.data = host.receivedData;
    buffer.dataLength = host.receivedDataLength;
    const bool holds = host.checksum(&buffer, 1) == claimed;
    // Put back because ENet reads this same buffer afterwards and must find the sender's checksum
    // in it.
    std::memcpy(field, &claimed, sizeof claimed);
    return holds;
}

// Where a command's own payload length sits, or 0 for a command with none.
size_t dataLengthAt(uint8_t command) {
    // The mask removes the flag bits that share the byte with the command number.
    switch (command & ENET_PROTOCOL_COMMAND_MASK) {
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: return offsetof(ENetProtocolSendReliable, dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: return offsetof(ENetProtocolSendUnreliable, dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: return offsetof(ENetProtocolSendUnsequenced, dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return offsetof(ENetProtocolSendFragment, dataLength);
    default: return 0;
    }
}

bool isFragment(uint8_t command) {
    const int number = command & ENET_PROTOCOL_COMMAND_MASK;
    return number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
}

}  // namespace

bool carriesTooLongMessage(const ENetHost& host, const ENetPeer& from) {
    const uint8_t* data = host.receivedData;
    const size_t length = host.receivedDataLength;
    if (length < sizeof(enet_uint16)) return false;
    const uint32_t flags = readBig(data, 2);
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) return false;  // no compressor here: ENet drops it
    size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
    if (host.checksum != nullptr) {
        if (at + sizeof(enet_uint32) > length || !checksumHolds(host, from, at)) return false;
        at += sizeof(enet_uint32);
    }
    while (at < length) {
        const uint8_t command = data[at];
        const size_t size = enet_protocol_command_size(command);
        // Checked before any field is read, so the reads below stay inside the datagram.
        if (size == 0 || at + size > length) return false;
        const size_t lengthAt = dataLengthAt(command);
        if (lengthAt == 0) {
            at += size;
            continue;
        }
        const uint32_t dataLength = readBig(data + at + lengthAt, sizeof(enet_uint16));
        // A fragment is judged by the message it belongs to: 400 bytes out of a total of 1200 are
        // too long for a host that takes 1000.
        const uint32_t whole =
            isFragment(command)
                ? readBig(data + at + offsetof(ENetProtocolSendFragment, totalLength), sizeof(enet_uint32))
                : dataLength;
        if (whole > host.maximumPacketSize) return true;
        at += size + dataLength;
    }
    return false;
}
