// The room server's TCP side, on the same port number as its UDP side: HTTP
// for the browser game's files (--web DIR) and WebSocket for pages, which
// have no UDP. A page is one more client of the room book: its binary frames
// carry the same room messages, or relayed datagrams behind the relay mark.
// libwebsockets runs on a thread of its own (its service call sleeps until
// something happens); what crosses to the server's thread goes through two
// locked queues.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hk::rooms {

struct WebEvent {
  enum Kind : std::uint8_t { Open, Data, Close } kind = Data;
  std::uint32_t connection = 0;
  std::uint32_t host = 0;  // the page's address, network order
  std::uint16_t port = 0;
  std::vector<std::uint8_t> bytes;
};

// The file a request names below `root`, or empty when it names none there:
// no "..", no hidden names, nothing whose real path leaves the root (a
// symbolic link out of it included). `gzip`: the client accepts gzip and a
// NAME.gz beside the file exists; the compressed file is then returned.
std::string ResolveWebFile(const std::string& root, const std::string& requestPath, bool acceptsGzip,
                           bool& compressed);

class WebFront {
 public:
  WebFront();
  ~WebFront();
  WebFront(const WebFront&) = delete;
  WebFront& operator=(const WebFront&) = delete;

  // Listens on TCP `port`; `webRoot` empty serves no files.
  bool Start(std::uint16_t port, const std::string& webRoot, std::string& error);
  std::vector<WebEvent> Take();
  // Queues bytes for a connection (dropped when its queue is full: a page
  // that does not read is not allowed to grow the server).
  void Send(std::uint32_t connection, std::vector<std::uint8_t> bytes);
  void Close(std::uint32_t connection);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hk::rooms
