/*
 * Keeps a UDP port forwarded by the router, from a thread of its own. Mapping starts the thread,
 * which runs a Worker: it tries NAT-PMP, then UPnP, tells the Outcome once, and renews the lease
 * until stopped. The two sides meet only in Mapping::Shared, under its lock: the worker writes the
 * outcome, the destructor sets the stop flag. The thread holds its own reference to Shared, so it
 * can outlive the Mapping.
 */
#include "online/port_mapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "online/system_sockets.h"

namespace port_mapping {

namespace {

constexpr auto natPmpPatience = std::chrono::milliseconds(1500);
constexpr int upnpDiscoverMs = 1000;  // for each kind of device asked for
constexpr const char* description = "hollowdrawn";

// One NAT-PMP request answered, or its patience spent.
bool natPmpAsk(natpmp_t& n, natpmpresp_t& response) {
    const auto giveUpAt = std::chrono::steady_clock::now() + natPmpPatience;
    // Stays at this negative value when no answer comes in time, so the return below is then
    // false.
    int r = NATPMP_TRYAGAIN;
    while (r == NATPMP_TRYAGAIN && std::chrono::steady_clock::now() < giveUpAt) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(n.s, &fds);
        timeval timeout{};
        if (getnatpmprequesttimeout(&n, &timeout) < 0) return false;
        // Sleeps until an answer comes or the library's next retry is due; the read after it takes
        // the answer or sends the request again. The patience is checked only between these
        // sleeps, so the last one may run past it.
        select(static_cast<int>(n.s) + 1, &fds, nullptr, nullptr, &timeout);
        r = readnatpmpresponseorretry(&n, &response);
    }
    return r >= 0;
}

// Renews, until stopped, whichever way mapped; then removes the mapping.
class Worker {
public:
    Worker(uint16_t port, std::shared_ptr<Mapping::Shared> shared) : port_(port), shared_(std::move(shared)) {}
    void run();

private:
    bool natPmpMap(uint32_t lifetime, std::string& address);
    bool upnpMap(std::string& address);
    bool upnpAdd();
    void upnpUnmap();
    bool waitOrStop(std::chrono::seconds wait);
    void tell(const Outcome& o);

    uint16_t port_;
    std::shared_ptr<Mapping::Shared> shared_;
    UPNPUrls urls_{};
    IGDdatas igd_{};
    char lanAddress_[64] = {};
    // Set once urls_ holds strings that the library allocated and run() must free, even if no
    // mapping came of them.
    bool upnpUrls_ = false;
};

}  // namespace

// `lock` guards both `stop` and `outcome`. An empty outcome means the router is still being asked.
struct Mapping::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::optional<Outcome> outcome;
};

namespace {

void Worker::tell(const Outcome& o) {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->outcome = o;
}

// True when told to stop, false when the wait ran out and a renewal is due. The flag is tested
// before sleeping, so a stop set earlier is not missed.
bool Worker::waitOrStop(std::chrono::seconds wait) {
    std::unique_lock<std::mutex> hold(shared_->lock);
    return shared_->wake.wait_for(hold, wait, [&] { return shared_->stop; });
}

// Asks for the public address, then for the mapping. A lifetime of 0 removes the mapping instead
// and leaves `address` alone.
bool Worker::natPmpMap(uint32_t lifetime, std::string& address) {
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) < 0) return false;
    natpmpresp_t response{};
    bool ok = sendpublicaddressrequest(&n) >= 0 && natPmpAsk(n, response);
    // Copied before the second request, whose answer overwrites the same union in `response`.
    const in_addr publicAddress = response.pnu.publicaddress.addr;
    ok =
        ok && sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port_, port_, lifetime) >= 0 && natPmpAsk(n, response);
    if (ok && lifetime > 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &publicAddress, text, sizeof text);
        // The router may grant another public port than the one asked for, so the port comes from
        // its answer.
        address = std::string(text) + ":" + std::to_string(response.pnu.newportmapping.mappedpublicport);
    }
    closenatpmp(&n);
    return ok;
}

bool Worker::upnpMap(std::string& address) {
    int error = 0;
    UPNPDev* devices = upnpDiscover(upnpDiscoverMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr) return false;
    const int found = UPNP_GetValidIGD(devices, &urls_, &igd_, lanAddress_, sizeof lanAddress_);
    freeUPNPDevlist(devices);
    if (found == 0) return false;
    upnpUrls_ = true;
    if (found != 1) return false;  // a router, but not connected to anything
    char external[40] = {};
    if (UPNP_GetExternalIPAddress(urls_.controlURL, igd_.first.servicetype, external) != UPNPCOMMAND_SUCCESS)
        return false;
    if (!upnpAdd()) return false;
    address = std::string(external) + ":" + std::to_string(port_);
    return true;
}

// Serves for the first mapping and for each renewal: adding the same port again starts a new
// lease. Needs urls_, igd_ and lanAddress_ as upnpMap() filled them.
bool Worker::upnpAdd() {
    const std::string port = std::to_string(port_);
    const std::string lease = std::to_string(leaseSeconds);
    return UPNP_AddPortMapping(urls_.controlURL, igd_.first.servicetype, port.c_str(), port.c_str(), lanAddress_,
                               description, "UDP", nullptr, lease.c_str()) == UPNPCOMMAND_SUCCESS;
}

void Worker::upnpUnmap() {
    const std::string port = std::to_string(port_);
    UPNP_DeletePortMapping(urls_.controlURL, igd_.first.servicetype, port.c_str(), "UDP", nullptr);
}

void Worker::run() {
    // Half the lease, 150 of 300 seconds, so a renewal is asked for well before the mapping runs
    // out.
    const auto renewEvery = std::chrono::seconds(leaseSeconds / 2);
    Outcome o;
    if (natPmpMap(leaseSeconds, o.address)) {
        o.mapped = true;
        o.how = "NAT-PMP";
        tell(o);
        std::string again;
        while (!waitOrStop(renewEvery)) natPmpMap(leaseSeconds, again);
        natPmpMap(0, again);
        return;
    }
    if (upnpMap(o.address)) {
        o.mapped = true;
        o.how = "UPnP";
        tell(o);
        while (!waitOrStop(renewEvery)) upnpAdd();
        upnpUnmap();
    } else {
        // Failure is told too, with `mapped` false and no address, so that outcome() stops being
        // empty.
        tell(o);
    }
    if (upnpUrls_) FreeUPNPUrls(&urls_);
}

}  // namespace

// shared_ is declared before worker_ and so is ready when the lambda copies it. The Worker itself
// lives on the new thread's stack.
Mapping::Mapping(uint16_t port)
    : shared_(std::make_shared<Shared>()), worker_([port, shared = shared_] { Worker(port, shared).run(); }) {}

Mapping::~Mapping() {
    bool answered = false;
    {
        // Setting the flag and reading the outcome under one lock leaves two cases: the worker has
        // told its outcome and is joined, or it tells it later and finds `stop` set at its first
        // wait.
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stop = true;
        shared_->wake.notify_all();
        answered = shared_->outcome.has_value();
    }
    // A mapping made is removed before we go; a router still being asked
    // is not waited for: what it maps after this, the thread removes, or
    // its lease ends.
    if (answered) {
        worker_.join();
    } else {
        worker_.detach();
    }
}

std::optional<Outcome> Mapping::outcome() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->outcome;
}

}  // namespace port_mapping
