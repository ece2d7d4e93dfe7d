// A bad network between two machines, on loopback: a UDP relay that delays,
// jitters, loses, duplicates and reorders datagrams, from a seeded
// generator. The first datagram from anywhere but the target names the
// client; from then on it relays both ways, the way back delayed by
// --delay-back when it is given (a link slower one way than the other).
// Stops by itself.
//
//   link_sim --listen PORT --to PORT [--delay MS] [--delay-back MS] [--jitter MS]
//            [--loss P] [--duplicate P] [--reorder P] [--seed S] [--seconds N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// Times are in milliseconds except seconds. loss, duplicate and reorder are chances from 0 to 1,
// compared with random draws. A negative delayBackMs means it was not given.
struct Settings {
    int listen = 0, to = 0;
    double delayMs = 0, delayBackMs = -1, jitterMs = 0, loss = 0, duplicate = 0, reorder = 0, seconds = 120;
    unsigned seed = 1;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: link_sim --listen PORT --to PORT [--delay MS] [--delay-back MS] [--jitter MS] [--loss P]"
                 " [--duplicate P] [--reorder P] [--seed S] [--seconds N]\n");
    std::exit(2);
}

// Every option takes a value, so a name at the end of the line is an error. A port that is not a
// number reads as 0 and is turned down by the check at the end.
Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) usage();
        const std::string name = argv[i];
        const char* v = argv[++i];
        if (name == "--listen")
            s.listen = std::atoi(v);
        else if (name == "--to")
            s.to = std::atoi(v);
        else if (name == "--delay")
            s.delayMs = std::atof(v);
        else if (name == "--delay-back")
            s.delayBackMs = std::atof(v);
        else if (name == "--jitter")
            s.jitterMs = std::atof(v);
        else if (name == "--loss")
            s.loss = std::atof(v);
        else if (name == "--duplicate")
            s.duplicate = std::atof(v);
        else if (name == "--reorder")
            s.reorder = std::atof(v);
        else if (name == "--seed")
            s.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (name == "--seconds")
            s.seconds = std::atof(v);
        else
            usage();
    }
    if (s.listen <= 0 || s.to <= 0) usage();
    if (s.delayBackMs < 0) s.delayBackMs = s.delayMs;
    return s;
}

using Clock = std::chrono::steady_clock;

// The handler only sets this flag, of the type the standard lets a signal handler write. The main
// loop reads it once a pass, so the totals are still printed after a signal.
volatile std::sig_atomic_t stopping = 0;
void stopOnSignal(int) { stopping = 1; }

struct Datagram {
    Clock::time_point due;
    uint64_t order;  // ties keep their order
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // With std::greater this puts the earliest due datagram on top of the queue. The order number
    // decides between equal times, since a heap alone would not keep arrival order.
    bool operator>(const Datagram& o) const { return due != o.due ? due > o.due : order > o.order; }
};

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Compares only address and port, so the padding in the structure cannot make equal senders
// differ.
bool same(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings s = parse(argc, argv);
    std::signal(SIGTERM, stopOnSignal);
    std::signal(SIGINT, stopOnSignal);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    // One socket faces both sides. The target sees the relay's port as the sender and answers to
    // it, which is how the way back passes through here too.
    const sockaddr_in here = loopback(s.listen);
    if (sock < 0 || bind(sock, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0) {
        std::perror("link_sim: bind");
        return 1;
    }
    const sockaddr_in target = loopback(s.to);
    sockaddr_in client{};
    bool haveClient = false;
    // The same seed gives the same sequence of draws, but which datagram gets which draw still
    // depends on the order they arrive in.
    std::mt19937 rng(s.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> queue;
    uint64_t order = 0, relayed = 0, lost = 0, duplicated = 0, reordered = 0;
    const auto stop =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));

    // Decides a datagram's fate on arrival and queues it with the time it is due. A lost one uses
    // one draw, a single copy four and a duplicated one six, so adding or moving a draw changes
    // every later outcome for a seed.
    const auto schedule = [&](const sockaddr_in& to, const std::vector<uint8_t>& bytes, double delayMs) {
        if (unit(rng) < s.loss) {
            ++lost;
            return;
        }
        const int copies = unit(rng) < s.duplicate ? 2 : 1;
        duplicated += static_cast<uint64_t>(copies - 1);
        // Each copy gets its own jitter and its own chance of being held back, so the two may
        // arrive apart or swapped.
        for (int c = 0; c < copies; ++c) {
            // Maps the draw to between minus and plus the jitter: a delay of 50 with a jitter of
            // 10 gives 40 to 60 ms.
            double ms = delayMs + (unit(rng) * 2.0 - 1.0) * s.jitterMs;
            if (unit(rng) < s.reorder) {
                // With those figures a held copy goes out after 70 to 90 ms, behind ordinary ones
                // that came in up to 10 ms later.
                ms += s.jitterMs + 20.0;  // held back behind later ones
                ++reordered;
            }
            // A jitter larger than the delay can give a negative time, which here means send at
            // once.
            if (ms < 0) ms = 0;
            queue.push({Clock::now() +
                            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)),
                        order++, to, bytes});
        }
    };

    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<uint8_t> buffer(65536);
    while (Clock::now() < stop && stopping == 0) {
        // Waits at most 5 ms, so the time limit and the stop flag are looked at often even when
        // nothing arrives.
        int waitMs = 5;
        if (!queue.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count();
            // A datagram due sooner shortens the wait, and one already overdue gives a negative
            // figure, raised to 0 because poll takes a negative timeout as no limit.
            waitMs = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 5)));
        }
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                recvfrom(sock, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n > 0) {
                std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
                // The target is tested first so that it can never be taken for the client. What it
                // sends before a client is known is dropped, having nowhere to go.
                if (same(from, target)) {
                    if (haveClient) schedule(client, bytes, s.delayBackMs);
                } else {
                    // The first sender stays the client for the whole run; datagrams from anyone
                    // else are ignored.
                    if (!haveClient) {
                        client = from;
                        haveClient = true;
                    }
                    if (same(from, client)) schedule(target, bytes, s.delayMs);
                }
            }
        }
        while (!queue.empty() && queue.top().due <= Clock::now()) {
            // A reference into the queue, valid only until the pop, so the send has to come first.
            const Datagram& d = queue.top();
            sendto(sock, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
            ++relayed;
            queue.pop();
        }
    }
    // Datagrams still queued at the end are discarded and appear in no total as relayed. Losses
    // count datagrams, while the held back figure counts copies.
    std::fprintf(stderr, "link_sim: relayed %llu, lost %llu, duplicated %llu, held back %llu\n",
                 static_cast<unsigned long long>(relayed), static_cast<unsigned long long>(lost),
                 static_cast<unsigned long long>(duplicated), static_cast<unsigned long long>(reordered));
    close(sock);
    return 0;
}
