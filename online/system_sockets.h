// The system's socket calls the online code uses beside ENet: inet_pton and
// inet_ntop, the byte order conversions, select() and gethostname().
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/select.h>
#include <unistd.h>
#endif
