// ENet refuses a message longer than its host takes without acknowledging
// it: the sender repeats it for ever, and everything after it on its
// channel waits behind it. This finds such a message in a datagram from a
// connection before ENet reads it, so that the connection can be ended as
// one that sent what cannot be read rather than waited on until it is lost.
#pragma once

#include <enet/enet.h>

// True when the datagram `host` has just received from `from` passes ENet's
// checksum and carries a message, whole or a fragment of one, longer than
// the host's largest packet.
bool carriesTooLongMessage(const ENetHost& host, const ENetPeer& from);
