// The system's socket calls the online code uses beside ENet: inet_pton and
// the byte order conversions.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
