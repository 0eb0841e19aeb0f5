// The demo's own web folder: a small HTTP/1.0 file server on 127.0.0.1 that serves the files below one folder, so
// the "Microcube from Web" commands have something to download without a network. It answers GET and HEAD for
// plain file paths only ("..", backslashes, encoded bytes and hidden names are refused), and stops with its owner.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace demo {

class WebFolderServer {
 public:
  // Listens on a free loopback port (or `port` when not 0). Raises std::runtime_error when it cannot.
  explicit WebFolderServer(std::string root, int port = 0);
  ~WebFolderServer();
  WebFolderServer(const WebFolderServer&) = delete;
  WebFolderServer& operator=(const WebFolderServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" + path.
  std::string url(const std::string& path = "") const;

 private:
  void run();
  void answer(int fd);

  std::string root_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The file below `root` that a request path names, or empty when the path is not a plain file path.
std::string ResolveWebPath(const std::string& root, const std::string& request_path);

}  // namespace demo
