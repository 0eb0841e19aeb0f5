// A loopback HTTP server for the tests of downloads: it listens on 127.0.0.1 on a free port and answers each
// connection on a thread of its own through the test's handler, so a test decides every reply byte by byte.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class LoopbackHttpServer {
 public:
  // One request's reply channel.
  class Reply {
   public:
    Reply(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    // A whole response with Content-Length and "Connection: close"; `headers` are extra lines ending in CR LF.
    void send(const std::string& status, const std::string& body, const std::string& headers = "");
    // Raw bytes; false once the client has gone.
    bool raw(const std::string& bytes);
    // True while the server is being torn down: a handler that streams slowly stops then.
    bool stopping() const { return stopping_; }

   private:
    int fd_;
    const std::atomic<bool>& stopping_;
  };
  using Handler = std::function<void(const std::string& path, Reply& reply)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(const std::string& path) const;

 private:
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace test_support
