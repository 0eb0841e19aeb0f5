/*
 * Serves HTTP on loopback with one thread accepting connections and another per connection, which
 * reads the request up to its blank line and hands the path to the test's handler. The handler
 * answers through a Reply that writes straight to the socket. Teardown raises a flag that handlers
 * can poll, then waits for the threads, so a handler must return for it to finish.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace test_support {

void LoopbackHttpServer::Reply::send(const std::string& status, const std::string& body, const std::string& headers) {
  raw("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
      headers + "\r\n" + body);
}

bool LoopbackHttpServer::Reply::raw(const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL makes a vanished client
    // an error return, not a SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error("cannot listen on loopback");
  }
  // Port 0 was bound, so the system chose a free one; getsockname tells which.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    for (int fd; (fd = ::accept(listen_fd_, nullptr, nullptr)) >= 0;) {
      workers_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joined first because the acceptor appends to workers_; the loop below needs the list final.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::serve(int fd) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  std::istringstream line(request);
  std::string method, path;
  // "GET /a.bin HTTP/1.1" gives the path "/a.bin".
  line >> method >> path;
  Reply reply(fd, stopping_);
  handler_(path, reply);
}

}  // namespace test_support
