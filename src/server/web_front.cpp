// HTTP files and WebSocket pages on libwebsockets, on a thread of its own.
#include "server/web_front.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "server/room_protocol.h"

namespace hk::rooms {
namespace {

// Serves static files over HTTP and carries binary WebSocket messages between browser pages and
// the room server's thread. While the front runs, one web thread drives libwebsockets and owns the
// sockets and half-received messages; the server's thread reaches it only through queues under one
// mutex. Inbound, a callback hands a WebEvent to Push, which fills the inbox that Take empties.
// Outbound, Send fills a page's outbox, notes the page in the wake list and interrupts the service
// call, after which the writeable callback sends one message per turn. Start has to run before
// Take, Send or Close, since they use the state it creates.
constexpr std::size_t kMaxQueued = 256;  // messages waiting for one page
// Messages from pages waiting for the server's thread: per page (more than
// a pass of the server brings from an honest one) and in all, so a flood
// costs a bounded few megabytes before the address's packet budget drops it.
constexpr std::size_t kMaxWaitingPerPage = 64;
constexpr std::size_t kMaxWaiting = 8192;
// Serves both as libwebsockets' receive buffer size and as the limit on a message joined from
// fragments.
constexpr std::size_t kMaxFrame = kRelayHeader + kMaxRelayPayload;

// Resolves symbolic links and dots; a path that does not exist comes back as an empty string,
// which callers treat as "no such file".
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// Both paths must already be resolved. The slash test stops a sibling with the same prefix: for
// root "/srv/web", the path "/srv/web2/x" matches the first 8 characters but has '2' at index 8.
bool Inside(const std::string& root, const std::string& path) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

const char* MimeType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".wasm", "application/wasm"},
      {".css", "text/css"},  {".json", "application/json"}, {".png", "image/png"},
      {".svg", "image/svg+xml"}, {".data", "application/octet-stream"}, {".txt", "text/plain; charset=utf-8"}};
  for (const auto& [ext, type] : kTypes) {
    const std::size_t n = std::strlen(ext);
    if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return type;
  }
  return "application/octet-stream";
}

// The page's address as the room book keeps addresses: IPv4, as such or
// mapped into the IPv6 socket libwebsockets listens on. A page on plain IPv6
// gets a stand-in of 32 bits from its address (for the limits per address;
// the relay reaches pages over their WebSocket, never by address).
void PeerAddress(int fd, std::uint32_t& host, std::uint16_t& port) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  host = 0;
  port = 0;
  // On failure host and port stay 0.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;
  if (peer.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    host = a.sin_addr.s_addr;
    port = ntohs(a.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    port = ntohs(a.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      // A mapped address keeps its IPv4 part in the last four of its 16 bytes, already in network
      // order like s_addr above.
      std::memcpy(&host, a.sin6_addr.s6_addr + 12, 4);
    } else {
      std::uint32_t h = 2166136261u;
      for (std::uint8_t b : a.sin6_addr.s6_addr) h = (h ^ b) * 16777619u;
      host = h;
    }
  }
}

}  // namespace

std::string ResolveWebFile(const std::string& root, const std::string& requestPath, bool acceptsGzip,
                           bool& compressed) {
  compressed = false;
  if (root.empty() || requestPath.empty() || requestPath[0] != '/' || requestPath.size() > 512) return {};
  std::string path = requestPath;
  // The first character is known to be '/', so the cut leaves at least that one and back() below
  // has something to read.
  if (const std::size_t q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  if (path.back() == '/') path += "index.html";
  // Every segment a plain name: no "..", no hidden files, no backslashes.
  std::size_t at = 1;
  // For "/a/b.js" (7 characters) the segments are "a" at 1 and "b.js" at 3; then at becomes 8 and
  // the loop ends. A doubled slash gives an empty segment and is refused.
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string segment = path.substr(at, end - at);
    if (segment.empty() || segment[0] == '.') return {};
    for (unsigned char c : segment)
      if (c < 0x20 || c == '\\' || c == 0x7F) return {};
    at = end + 1;
  }
  // The root is resolved too, so that Inside compares two link-free paths even when the root
  // itself is a link.
  const std::string realRoot = RealPath(root);
  if (realRoot.empty()) return {};
  const auto regular = [&](const std::string& candidate) {
    const std::string real = RealPath(candidate);
    struct stat st {};
    return !real.empty() && Inside(realRoot, real) && stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? real
               : std::string();
  };
  const std::string plain = regular(root + path);
  if (acceptsGzip) {
    // Looked up independently of the plain file, so a client that accepts gzip is served even when
    // only the .gz exists.
    const std::string gz = regular(root + path + ".gz");
    if (!gz.empty()) {
      compressed = true;
      return gz;
    }
  }
  return plain;
}

struct WebFront::Impl {
  struct Session {
    std::uint32_t id;
  };

  static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
    // The Impl that Start stored in info.user.
    auto* self = static_cast<Impl*>(lws_context_user(lws_get_context(wsi)));
    auto* session = static_cast<Session*>(user);
    switch (reason) {
      case LWS_CALLBACK_HTTP:
        return self->ServeFile(wsi, static_cast<const char*>(in));
      case LWS_CALLBACK_HTTP_FILE_COMPLETION:
        // A nonzero result means the connection cannot take another request; -1 then closes it.
        return lws_http_transaction_completed(wsi) ? -1 : 0;
      case LWS_CALLBACK_ESTABLISHED: {
        // Page ids count up from 0x80000000 while the room server numbers its ENet peers from 1,
        // which keeps the two ranges apart in the room book.
        session->id = self->nextId++;
        WebEvent e{WebEvent::Open, session->id, 0, 0, {}};
        PeerAddress(lws_get_socket_fd(wsi), e.host, e.port);
        self->sockets[session->id] = wsi;
        {
          const std::lock_guard lock(self->mutex);
          // Must come before the Open event is pushed: the server's thread may answer at once, and
          // Send and Close ignore an id that is not in this set.
          self->open.insert(session->id);
        }
        self->Push(std::move(e));
        return 0;
      }
      case LWS_CALLBACK_RECEIVE: {
        // One message a frame; fragments join up to the largest message.
        auto& partial = self->partials[session->id];
        if (lws_is_first_fragment(wsi)) partial.clear();
        if (partial.size() + len > kMaxFrame) return -1;
        partial.insert(partial.end(), static_cast<std::uint8_t*>(in), static_cast<std::uint8_t*>(in) + len);
        // One frame can arrive over several callbacks, so the final fragment is complete only when
        // none of its payload remains.
        if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
          self->Push({WebEvent::Data, session->id, 0, 0, std::move(partial)});
          // Ends the life of the partial reference, so it has to follow the move above.
          self->partials.erase(session->id);
        }
        return 0;
      }
      case LWS_CALLBACK_SERVER_WRITEABLE: {
        std::vector<std::uint8_t> next;
        bool more = false, close = false;
        {
          // The lock covers only taking the message out; the write happens after it, so the
          // server's thread never waits on a socket.
          const std::lock_guard lock(self->mutex);
          auto it = self->outbox.find(session->id);
          if (it != self->outbox.end() && !it->second.empty()) {
            next = std::move(it->second.front());
            it->second.pop_front();
            more = !it->second.empty();
          }
          close = self->closing.erase(session->id) > 0 && !more;
        }
        if (!next.empty()) {
          // lws_write puts the frame header in the LWS_PRE bytes in front of the payload, so they
          // must be allocated here.
          std::vector<std::uint8_t> frame(LWS_PRE + next.size());
          std::memcpy(frame.data() + LWS_PRE, next.data(), next.size());
          if (lws_write(wsi, frame.data() + LWS_PRE, next.size(), LWS_WRITE_BINARY) < 0) return -1;
        }
        if (close) return -1;
        // Each writeable callback carries one message; the next one needs a new request.
        if (more) lws_callback_on_writable(wsi);
        return 0;
      }
      case LWS_CALLBACK_CLOSED:
        self->sockets.erase(session->id);
        self->partials.erase(session->id);
        {
          const std::lock_guard lock(self->mutex);
          self->outbox.erase(session->id);
          self->closing.erase(session->id);
          // Cleared before the Close event goes out, so a late Send is dropped instead of
          // recreating an outbox that nothing would erase.
          self->open.erase(session->id);
        }
        self->Push({WebEvent::Close, session->id, 0, 0, {}});
        return 0;
      case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
        // The server's thread queued something: ask to write where it did.
        std::vector<std::uint32_t> ready;
        {
          const std::lock_guard lock(self->mutex);
          ready.swap(self->wake);
        }
        // An id appears once per Send or Close, so repeats are normal, and a page that has closed
        // since is simply not found.
        for (std::uint32_t id : ready)
          if (const auto s = self->sockets.find(id); s != self->sockets.end()) lws_callback_on_writable(s->second);
        return 0;
      }
      default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
  }

  int ServeFile(lws* wsi, const char* uri) {
    char accept[256] = {};
    // A header that does not fit the buffer makes the copy fail, and the client gets the plain
    // file.
    const bool gzip = lws_hdr_copy(wsi, accept, sizeof accept, WSI_TOKEN_HTTP_ACCEPT_ENCODING) > 0 &&
                      std::strstr(accept, "gzip") != nullptr;
    bool compressed = false;
    const std::string file = ResolveWebFile(root, uri, gzip, compressed);
    if (file.empty()) {
      lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
      return -1;
    }
    std::string requested = uri;
    // The type is taken from the requested name, not the file found: "app.js" served from
    // "app.js.gz" must still be text/javascript. A uri that is empty was already answered with
    // 404.
    if (requested.back() == '/') requested += "index.html";
    const std::string headers = compressed ? "content-encoding: gzip\x0d\x0avary: Accept-Encoding\x0d\x0a"
                                           : "vary: Accept-Encoding\x0d\x0a";
    const int n = lws_serve_http_file(wsi, file.c_str(), MimeType(requested), headers.c_str(),
                                      static_cast<int>(headers.size()));
    // Zero means the file is still being sent and the completion callback will finish the
    // transaction; a positive result means it is finished here.
    if (n < 0 || (n > 0 && lws_http_transaction_completed(wsi))) return -1;
    return 0;
  }

  // Opening and closing always get through; data within the bounds.
  void Push(WebEvent e) {
    const std::lock_guard lock(mutex);
    if (e.kind == WebEvent::Data) {
      std::size_t& n = waiting[e.connection];
      // With 64 data events waiting, a page's 65th is dropped without notice until the next Take.
      if (n >= kMaxWaitingPerPage || inbox.size() >= kMaxWaiting) return;
      ++n;
    }
    inbox.push_back(std::move(e));
  }

  std::string root;
  lws_context* context = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  // The second entry stays zeroed and ends the list. libwebsockets keeps a pointer to the array,
  // so it lives as long as the context.
  lws_protocols protocols[2] = {};
  // Web thread only:
  std::uint32_t nextId = 0x80000000u;
  std::unordered_map<std::uint32_t, lws*> sockets;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> partials;
  // Shared, under the mutex:
  std::mutex mutex;
  // One queue for all kinds keeps a page's Open ahead of its data and its Close last.
  std::vector<WebEvent> inbox;
  std::unordered_map<std::uint32_t, std::size_t> waiting;  // data events in the inbox, per page
  std::unordered_map<std::uint32_t, std::deque<std::vector<std::uint8_t>>> outbox;
  // Used as a set: only the presence of the id counts.
  std::unordered_map<std::uint32_t, bool> closing;
  std::unordered_set<std::uint32_t> open;
  std::vector<std::uint32_t> wake;
};

WebFront::WebFront() = default;

WebFront::~WebFront() {
  // A null context means Start never got as far as the thread, so there is nothing to stop.
  if (!impl_ || impl_->context == nullptr) return;
  // Set before the wake-up, so the loop sees it on return from lws_service. The join comes before
  // the context is destroyed because the thread is still using it until then.
  impl_->stop = true;
  lws_cancel_service(impl_->context);
  if (impl_->thread.joinable()) impl_->thread.join();
  lws_context_destroy(impl_->context);
}

bool WebFront::Start(std::uint16_t port, const std::string& webRoot, std::string& error) {
  impl_ = std::make_unique<Impl>();
  impl_->root = webRoot;
  if (!webRoot.empty() && RealPath(webRoot).empty()) return error = "no web folder " + webRoot, false;
  lws_set_log_level(LLL_ERR, nullptr);
  impl_->protocols[0] = {"hoverkin-rooms", &Impl::Callback, sizeof(Impl::Session), kMaxFrame, 0, nullptr, 0};
  lws_context_creation_info info{};
  info.port = port;
  info.protocols = impl_->protocols;
  info.user = impl_.get();
  // With -1 for group and user, libwebsockets leaves the process's identity as it is.
  info.gid = -1;
  info.uid = -1;
  impl_->context = lws_create_context(&info);
  if (impl_->context == nullptr) return error = "cannot listen on TCP port " + std::to_string(port), false;
  // Started last, when everything the loop and its callbacks read is in place.
  impl_->thread = std::thread([impl = impl_.get()] {
    while (!impl->stop) lws_service(impl->context, 0);
  });
  return true;
}

std::vector<WebEvent> WebFront::Take() {
  const std::lock_guard lock(impl_->mutex);
  // The counts describe the inbox, so both are emptied under the same lock.
  impl_->waiting.clear();
  return std::exchange(impl_->inbox, {});
}

void WebFront::Send(std::uint32_t connection, std::vector<std::uint8_t> bytes) {
  {
    const std::lock_guard lock(impl_->mutex);
    if (!impl_->open.contains(connection)) return;
    auto& queue = impl_->outbox[connection];
    if (queue.size() >= kMaxQueued) return;
    queue.push_back(std::move(bytes));
    impl_->wake.push_back(connection);
  }
  // Called after the lock is released, since the web thread it wakes takes the same mutex first.
  lws_cancel_service(impl_->context);
}

// Only marks the page and wakes the web thread, which is the one to act on the socket; no event is
// queued here.
void WebFront::Close(std::uint32_t connection) {
  {
    const std::lock_guard lock(impl_->mutex);
    if (!impl_->open.contains(connection)) return;
    impl_->closing[connection] = true;
    impl_->wake.push_back(connection);
  }
  lws_cancel_service(impl_->context);
}

}  // namespace hk::rooms
