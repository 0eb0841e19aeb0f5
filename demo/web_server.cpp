/*
 * Serves the files below one folder over loopback HTTP from a single background thread. The
 * constructor opens the listening socket and a wake pipe before it starts the thread; run then
 * waits on both, accepts one connection at a time and hands it to answer, which reads the request,
 * lets ResolveWebPath turn its path into a file and sends the reply. The destructor writes to the
 * pipe to end the wait, joins the thread and closes the descriptors.
 */
#include "demo/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace demo {
namespace {

// send may take just part of the data, so the loop moves on by what was sent until nothing is
// left. MSG_NOSIGNAL turns a client that hung up into a false result instead of a SIGPIPE, which
// would by default end the program.
bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= size_t(sent);
  }
  return true;
}

// Content-Length gives the size of the body even when with_body is false, as a HEAD reply has to
// describe what GET would send.
void reply(int fd, const char* status, const std::string& body, bool with_body, const char* type = "text/plain") {
  std::ostringstream head;
  head << "HTTP/1.0 " << status << "\r\nContent-Type: " << type << "\r\nContent-Length: " << body.size()
       << "\r\nConnection: close\r\n\r\n";
  std::string header = head.str();
  if (send_all(fd, header.data(), header.size()) && with_body) send_all(fd, body.data(), body.size());
}

}  // namespace

std::string ResolveWebPath(const std::string& root, const std::string& request_path) {
  // Drops the query and fragment: "/Sales.cube?x=1" becomes "/Sales.cube".
  std::string path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path[0] != '/' || path.size() > 1024) return "";
  // Plain names only: no parent steps, no hidden files, nothing encoded that could hide either.
  size_t start = 1;
  // The "<=" lets a path ending in '/' produce one last empty part, which is refused; so "/" and
  // "/Cubes/" name no file.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part[0] == '.') return "";
    for (unsigned char byte : part)
      if (byte < 0x20 || byte == 0x7f || byte == '\\' || byte == '%') return "";
    start = end + 1;
  }
  std::string file = root + path;
  struct stat info {};
  // Folders and other things that are not regular files count as not found, so there are no
  // listings.
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return file;
}

WebFolderServer::WebFolderServer(std::string root, int port) : root_(std::move(root)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("Cannot open a socket for the web folder");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  socklen_t len = sizeof addr;
  // With port 0 the system picks a free port at bind, and getsockname reads back which one.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("Cannot listen on 127.0.0.1 for the web folder: " + std::string(std::strerror(errno)));
  }
  port_ = ntohs(addr.sin_port);
  // Started last, because run uses the socket and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

// The poll in run has no timeout, so the flag alone would not wake it; the byte in the pipe does.
// The join comes before the closes so that the thread never works on a closed descriptor, and it
// waits for a request still being answered.
WebFolderServer::~WebFolderServer() {
  stopping_ = true;
  char wake_byte = 0;
  (void)!::write(wake_[1], &wake_byte, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string WebFolderServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void WebFolderServer::run() {
  while (!stopping_) {
    pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents) break;
    if (!(watched[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // One request at a time is plenty for one user's demo; a stalled client is cut off after a few seconds.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    answer(fd);
    ::close(fd);
  }
}

void WebFolderServer::answer(int fd) {
  std::string request;
  char buf[2048];
  // Reads until the blank line that ends the headers, as they may arrive in several pieces. A
  // client that closes or times out before that gets no reply.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    ssize_t received = ::recv(fd, buf, sizeof buf, 0);
    if (received <= 0) return;
    request.append(buf, size_t(received));
  }
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, path;
  // "GET /Cubes/Sales.cube HTTP/1.0" gives the method "GET" and the path "/Cubes/Sales.cube"; the
  // version is ignored.
  line >> method >> path;
  bool head = method == "HEAD";
  if (method != "GET" && !head) return reply(fd, "405 Method Not Allowed", "Only GET and HEAD\n", true);
  std::string file = ResolveWebPath(root_, path);
  if (file.empty()) return reply(fd, "404 Not Found", "Not found\n", !head);
  std::ifstream stream(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves the stream failed but not at its end, and that gives the
  // 500 reply.
  if (!stream.good() && !stream.eof()) return reply(fd, "500 Internal Server Error", "Cannot read\n", !head);
  reply(fd, "200 OK", body, !head, "application/octet-stream");
}

}  // namespace demo
