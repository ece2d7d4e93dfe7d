/*
 * Runs one libwebsockets context on a thread of its own, and every event comes back through
 * WebServer::onEvent. An HTTP request is answered from the loaded files, by lws itself or in
 * gzipped chunks. A WebSocket passes the origin check, gets an id and a queue, and its whole
 * messages go to the rooms. What the rooms answer is collected by flush into the queues, and
 * writeText sends it one frame per writable event. The queues belong to the service thread, while
 * the rooms and the lobby are touched only under the shared lock.
 */
#include "lobby/web_server.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

// A page's messages that wait for it to read; one that reads no more is let go.
constexpr size_t maxQueued = 64;
// Both the size of a gzipped body's pieces and of lws's own service buffer.
constexpr size_t bodyChunk = 16384;
constexpr int64_t tickEveryUs = 250 * 1000;
constexpr const char* socketPath = "/lobby";
constexpr unsigned httpTimeoutSecs = 20;  // a request still unread after this is cut

// lws allocates this zero-filled for each connection and runs no constructor, so it must stay a
// plain struct for which all zeros is a valid start.
struct Session {
    WebId id;                 // 0: an HTTP request, not a WebSocket
    const std::string* body;  // a gzipped file going out, from WebFiles
    size_t sent;
};

// A page quiet for 30 s is pinged (browsers answer by themselves), and one
// that has not answered within 60 s is gone: its room is freed.
const lws_retry_bo_t idlePolicy = {nullptr, 0, 0, 30, 60, 0};

// Milliseconds of lws's monotonic clock, not the time of day: good for measuring intervals only.
int64_t nowMs() { return lws_now_usecs() / 1000; }

// lws takes a plain function, so this finds the server again through the context's user pointer,
// which start sets to this.
int onEvent(lws* wsi, lws_callback_reasons reason, void* session, void* in, size_t len) {
    auto* server = static_cast<WebServer*>(lws_context_user(lws_get_context(wsi)));
    return server->onEvent(wsi, reason, session, in, len);
}

// The first entry also receives the plain HTTP events. Its receive size is maxWebMessage, and a
// message may still arrive in several pieces, which receive joins.
const lws_protocols protocols[] = {
    {"hollowdrawn-lobby", ::onEvent, sizeof(Session), maxWebMessage, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},  // the end of the list
};

// The host stays in network order, as options_.proxy is, while the port is turned to host order. A
// failed lookup or a peer that is not IPv4 gives an empty endpoint.
lobby::Endpoint peerOf(lws* wsi) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET)
        return {};
    return {a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// A missing header and one too long for the buffer (512 characters or more) both come back as an
// empty string, so callers must treat empty as "not usable".
std::string header(lws* wsi, lws_token_indexes token) {
    char buffer[512];
    const int n = lws_hdr_copy(wsi, buffer, sizeof buffer, token);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

struct WebServer::Timer {
    lws_sorted_usec_list_t sul{};  // first, so that lws's pointer is the Timer's
    WebServer* self = nullptr;
};

WebServer::WebServer(const WebOptions& options, Lobby& lobby, std::mutex& lobbyLock, BridgeMail& bridgeMail)
    : options_(options),
      lobby_(lobby),
      lock_(lobbyLock),
      rooms_(lobby, bridgeMail, options.limits, options.ice),
      timer_(std::make_unique<Timer>()) {
    timer_->self = this;
}

// The order matters: the flag is set before the wake-up so that the loop sees it, and the thread
// is joined before the context it uses is destroyed. Destroying the context can still raise close
// events that use the rooms and queues, so it happens here, while the members are alive. The
// caller must not hold the lobby's lock, since the thread may be waiting for it.
WebServer::~WebServer() {
    if (context_ == nullptr) return;
    stop_ = true;
    lws_cancel_service(context_);
    if (thread_.joinable()) thread_.join();
    lws_context_destroy(context_);
}

bool WebServer::start(std::string& error) {
    if (!files_.load(options_.folder, error)) return false;
    // The lobby says what went wrong in a line of its own; libwebsockets' own
    // lines (three for a port in use) would only repeat it.
    lws_set_log_level(0, nullptr);
    // An empty bind address leaves iface null, which makes lws listen on every address.
    char bind[INET_ADDRSTRLEN] = "";
    if (options_.bindAddress != 0) inet_ntop(AF_INET, &options_.bindAddress, bind, sizeof bind);
    lws_context_creation_info info{};
    info.port = options_.port;
    info.iface = options_.bindAddress != 0 ? bind : nullptr;
    info.protocols = protocols;
    info.user = this;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;  // as the lobby's UDP side, IPv4 only
    info.fd_limit_per_thread = static_cast<unsigned>(options_.limits.maxConnections + 256);
    info.timeout_secs = httpTimeoutSecs;
    info.pt_serv_buf_size = bodyChunk;
    info.retry_and_idle_policy = &idlePolicy;
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
        error = "TCP port " + std::to_string(options_.port) + " is in use or not allowed";
        return false;
    }
    // Scheduled before the thread exists, so nothing else is using the context yet. An lws timer
    // fires once, and onTimer sets the next one.
    lws_sul_schedule(
        context_, 0, &timer_->sul, [](lws_sorted_usec_list_t* sul) { reinterpret_cast<Timer*>(sul)->self->onTimer(); },
        tickEveryUs);
    // Stop signals are the lobby's thread's to take.
    sigset_t block;
    // A new thread inherits the signal mask of its creator, so the signals are blocked just before
    // the thread is made and the old mask is put back right after.
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    thread_ = std::thread([this] {
        while (!stop_) lws_service(context_, 0);
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

// Takes no lock and touches no queue: lws_cancel_service may be called from another thread, and it
// surfaces on the service thread as LWS_CALLBACK_EVENT_WAIT_CANCELLED, where the bridges' mail is
// read. Before start it does nothing.
void WebServer::wake() {
    if (context_ != nullptr) lws_cancel_service(context_);
}

void WebServer::onTimer() {
    {
        const std::lock_guard<std::mutex> held(lock_);
        rooms_.tick(nowMs());
        flush();
    }
    // Rescheduled after the work and outside the lock, so the gap between ticks is 250 ms plus the
    // time the tick took.
    lws_sul_schedule(
        context_, 0, &timer_->sul, [](lws_sorted_usec_list_t* sul) { reinterpret_cast<Timer*>(sul)->self->onTimer(); },
        tickEveryUs);
}

// A nonzero result tells lws to drop the connection, or to refuse it in the filter event. Reasons
// not handled here get lws's default handling.
int WebServer::onEvent(lws* wsi, int reason, void* session, void* in, size_t len) {
    switch (reason) {
    case LWS_CALLBACK_HTTP: return serveFile(wsi, session, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_WRITEABLE: return writeBody(wsi, session);
    case LWS_CALLBACK_HTTP_FILE_COMPLETION: return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: return originAllowed(wsi) ? 0 : 1;
    case LWS_CALLBACK_ESTABLISHED: return acceptSocket(wsi, session);
    case LWS_CALLBACK_RECEIVE: return receive(wsi, session, in, len);
    case LWS_CALLBACK_SERVER_WRITEABLE: return writeText(wsi, session);
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
        const std::lock_guard<std::mutex> held(lock_);
        rooms_.heardBridges();
        flush();
        return 0;
    }
    // Erasing the queue also drops its lws pointer, which must not be used after this event. There
    // is no flush here: anything the rooms want to tell others leaves with the next one, at the
    // latest at the next tick.
    case LWS_CALLBACK_CLOSED: {
        if (session == nullptr) return 0;
        const WebId id = static_cast<Session*>(session)->id;
        const std::lock_guard<std::mutex> held(lock_);
        rooms_.disconnected(id);
        queues_.erase(id);
        return 0;
    }
    default: break;
    }
    return lws_callback_http_dummy(wsi, static_cast<lws_callback_reasons>(reason), session, in, len);
}

// Three ways out: a plain GET is streamed by lws, a gzipped GET sends headers now and its body
// from writeBody, and a HEAD ends after the headers. Completing the transaction keeps the
// connection for another request unless lws asks for it to be closed.
int WebServer::serveFile(lws* wsi, void* session, const char* uri) {
    const bool head = lws_hdr_total_length(wsi, WSI_TOKEN_HEAD_URI) > 0;
    const bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
    const WebFiles::File* f = get || head ? files_.find(uri) : nullptr;
    if (f == nullptr) {
        lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
        return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }
    // lws may write its framing in front of the data it is given, so LWS_PRE bytes are kept free
    // before start.
    uint8_t buffer[LWS_PRE + 1024];
    uint8_t* const start = buffer + LWS_PRE;
    uint8_t* p = start;
    uint8_t* const end = buffer + sizeof buffer - 1;
    static const std::string vary = "Accept-Encoding";
    // True means failure. The header goes out with the plain form too whenever a gzipped one
    // exists, so that a cache does not hand one client's form to another; a file with no gzipped
    // form adds nothing and gives false.
    const auto addVary = [&] {
        return f->gzipped && lws_add_http_header_by_name(wsi, reinterpret_cast<const uint8_t*>("vary:"),
                                                         reinterpret_cast<const uint8_t*>(vary.data()),
                                                         static_cast<int>(vary.size()), &p, end) != 0;
    };
    const bool gzipped = f->gzipped && acceptsGzip(header(wsi, WSI_TOKEN_HTTP_ACCEPT_ENCODING));
    if (!gzipped && !head) {  // lws streams it from disk
        if (addVary()) return -1;
        const int n = lws_serve_http_file(wsi, f->path.c_str(), f->type.c_str(), reinterpret_cast<const char*>(start),
                                          static_cast<int>(p - start));
        if (n < 0) return -1;
        // A positive n means that the file is already sent and the transaction ends here. Zero
        // means it is still going out, and LWS_CALLBACK_HTTP_FILE_COMPLETION ends it later.
        return n > 0 && lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }
    const auto* gzip = reinterpret_cast<const uint8_t*>("gzip");
    if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, f->type.c_str(), gzipped ? f->gzipped->size() : f->size, &p,
                                    end) != 0 ||
        (gzipped && lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_CONTENT_ENCODING, gzip, 4, &p, end) != 0) ||
        addVary() || lws_finalize_write_http_header(wsi, start, &p, end) != 0) {
        return -1;
    }
    if (head) return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    auto* s = static_cast<Session*>(session);
    // Only a pointer is kept: the text belongs to files_, which must not be reloaded while a body
    // is going out.
    s->body = &*f->gzipped;
    s->sent = 0;
    lws_callback_on_writable(wsi);
    return 0;
}

// Sends one chunk per writable event and asks for another until the body ends: 40000 bytes go as
// 16384, 16384 and 7232. The last must be marked final so that lws knows the body is complete.
int WebServer::writeBody(lws* wsi, void* session) {
    auto* s = static_cast<Session*>(session);
    if (s->body == nullptr) return 0;  // lws's own file serving
    static thread_local std::vector<uint8_t> buffer(LWS_PRE + bodyChunk);
    const size_t n = std::min(bodyChunk, s->body->size() - s->sent);
    std::memcpy(buffer.data() + LWS_PRE, s->body->data() + s->sent, n);
    const bool last = s->sent + n == s->body->size();
    if (lws_write(wsi, buffer.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != static_cast<int>(n))
        return -1;
    s->sent += n;
    if (!last) {
        lws_callback_on_writable(wsi);
        return 0;
    }
    // Cleared before the transaction ends, because the same session may serve another request, and
    // a stale body would be taken for that one's.
    s->body = nullptr;
    return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
}

// Behind the reverse proxy of --web-proxy every page comes from the proxy's
// address: the client's is the last of X-Forwarded-For, the one the proxy
// added (what came before it is the client's own say, and not believed).
lobby::Endpoint WebServer::clientOf(lws* wsi) const {
    const lobby::Endpoint peer = peerOf(wsi);
    if (options_.proxy == 0 || peer.host != options_.proxy) return peer;
    const std::string forwarded = header(wsi, WSI_TOKEN_X_FORWARDED_FOR);
    std::string last = forwarded.substr(forwarded.rfind(',') + 1);  // all of it when there is no comma
    // A value of spaces only becomes empty, fails to parse as IPv4 below, and leaves the proxy's
    // own address as the answer.
    last.erase(0, last.find_first_not_of(' '));
    in_addr a{};
    if (inet_pton(AF_INET, last.c_str(), &a) != 1) return peer;
    return {a.s_addr, peer.port};
}

// Pages of this lobby's own site (Origin's host:port is the Host asked for),
// and of the sites given with --web-origin; anything else is some other
// site's page using its visitors' browsers.
bool WebServer::originAllowed(lws* wsi) {
    const std::string origin = lowercase(header(wsi, WSI_TOKEN_ORIGIN));
    const std::string host = lowercase(header(wsi, WSI_TOKEN_HOST));
    // The check for an empty Host keeps a request without one from matching an Origin that is a
    // bare scheme.
    const bool own = !host.empty() && (origin == "http://" + host || origin == "https://" + host);
    const bool listed = !origin.empty() &&
                        std::find(options_.origins.begin(), options_.origins.end(), origin) != options_.origins.end();
    const bool path = header(wsi, WSI_TOKEN_GET_URI) == socketPath;
    const lobby::Endpoint from = clientOf(wsi);
    const std::lock_guard<std::mutex> held(lock_);
    if (!path || !(own || listed)) {
        const std::string why = !path ? "a WebSocket on another path" : "a page from " + origin;
        lobby_.refusals().refused("from another site", why + " at " + lobby::toString(from) + ": refused", nowMs());
        return false;
    }
    // Admission is decided before the handshake completes; the rooms learn the connection's id
    // only later, in acceptSocket.
    return rooms_.admit(from, nowMs());
}

int WebServer::acceptSocket(lws* wsi, void* session) {
    auto* s = static_cast<Session*>(session);
    s->id = nextId_++;
    // When the counter wraps it skips 0, which marks a session that is not a WebSocket.
    if (nextId_ == 0) nextId_ = 1;
    queues_[s->id].wsi = wsi;
    const std::lock_guard<std::mutex> held(lock_);
    rooms_.connected(s->id, clientOf(wsi), nowMs());
    return 0;
}

int WebServer::receive(lws* wsi, void* session, const void* in, size_t len) {
    const WebId id = static_cast<Session*>(session)->id;
    auto q = queues_.find(id);
    if (q == queues_.end()) return -1;
    if (q->second.closing) return 0;
    std::string& partial = q->second.partial;
    const std::lock_guard<std::mutex> held(lock_);
    // Tested before appending, so partial never grows beyond maxWebMessage; a message of exactly
    // that size is accepted.
    if (partial.size() + len > maxWebMessage) {
        rooms_.unreadable(id, WebRefusal::TooBig, nowMs());
        partial.clear();
    } else {
        partial.append(static_cast<const char*>(in), len);
        // Both tests are needed: a message may be split into several frames, and a single frame
        // may itself be delivered in pieces.
        if (lws_is_final_fragment(wsi) == 0 || lws_remaining_packet_payload(wsi) > 0) return 0;
        const std::string whole = std::exchange(partial, {});
        if (lws_frame_is_binary(wsi) != 0) {
            rooms_.receivedBinary(id, reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), nowMs());
        } else {
            rooms_.received(id, whole, nowMs());
        }
    }
    flush();
    return 0;
}

int WebServer::writeText(lws* wsi, void* session) {
    auto q = queues_.find(static_cast<Session*>(session)->id);
    if (q == queues_.end()) return -1;
    Queue& queue = q->second;
    // Closing waits until the queue is empty, so a last message such as a refusal goes out before
    // the close status.
    if (queue.frames.empty()) {
        if (!queue.closing) return 0;
        lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
        return -1;
    }
    const Frame& frame = queue.frames.front();
    const std::string& bytes = frame.bytes;
    std::vector<uint8_t> buffer(LWS_PRE + bytes.size());
    std::memcpy(buffer.data() + LWS_PRE, bytes.data(), bytes.size());
    const auto kind = frame.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT;
    if (lws_write(wsi, buffer.data() + LWS_PRE, bytes.size(), kind) < static_cast<int>(bytes.size())) return -1;
    queue.frames.pop_front();
    // Also asked for when only the close is left, since it takes one more writable event to reach
    // the branch above.
    if (!queue.frames.empty() || queue.closing) lws_callback_on_writable(wsi);
    return 0;
}

// Hands what the rooms said to the connections it is for (under the lock).
void WebServer::flush() {
    // The caller must hold the lock. A connection that is gone or closing gets nothing more, so
    // closing, once set, is never undone. With 64 frames waiting, a 65th is not queued: the
    // backlog is dropped and the connection closes. An entry with empty text adds no frame and can
    // only ask for the close.
    for (WebRooms::Outgoing& o : rooms_.takeOutgoing()) {
        auto q = queues_.find(o.id);
        if (q == queues_.end() || q->second.closing) continue;
        Queue& queue = q->second;
        const bool overflow = !o.text.empty() && queue.frames.size() >= maxQueued;
        if (overflow) {
            queue.frames.clear();
        } else if (!o.text.empty()) {
            queue.frames.push_back({std::move(o.text), o.binary});
        }
        queue.closing = o.close || overflow;
        lws_callback_on_writable(queue.wsi);
    }
}
