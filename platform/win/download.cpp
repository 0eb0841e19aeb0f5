/*
 * Turns a URL or path into a named local file and reports the outcome as an HRESULT.
 * URLDownloadToCacheFile picks the route by scheme: paths and file URLs are checked and named in
 * place, while http and https go through libcurl into a temporary file. Ownership of that file
 * travels in a CacheFile, moved out on success and unlinked by its destructor on failure.
 * URLDownloadToCacheFileA has no object to hand back, so it passes ownership to a process-wide
 * registry under a mutex, which ReleaseCacheFile and the exit handler empty.
 */
#include "win/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

// The source is cleared explicitly because a moved-from string has an unspecified value;
// afterwards it reports empty() and its destructor unlinks nothing.
CacheFile::CacheFile(CacheFile&& other) noexcept : path_(std::move(other.path_)), temporary_(other.temporary_) {
  other.path_.clear();
  other.temporary_ = false;
}

// Drops the file held so far, unlinking it if temporary, before taking over the other one. Without
// the self check, reset() would delete the very file being assigned.
CacheFile& CacheFile::operator=(CacheFile&& other) noexcept {
  if (this != &other) {
    reset();
    path_ = std::move(other.path_);
    temporary_ = other.temporary_;
    other.path_.clear();
    other.temporary_ = false;
  }
  return *this;
}

std::string CacheFile::release() {
  std::string path = std::move(path_);
  path_.clear();
  temporary_ = false;
  return path;
}

// Leaves the object empty in both cases, so a second call does nothing.
void CacheFile::reset() {
  if (temporary_ && !path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  temporary_ = false;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The scheme of a URL ("http", "file", ...) in lower case, or empty for a path.
std::string scheme_of(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return {};
  size_t i = 1;
  while (i < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  if (text.compare(i, 3, "://") != 0) return {};
  return lower(text.substr(0, i));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-decodes a file URL's path; false for a malformed escape or an embedded NUL.
bool percent_decode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be present: for "%4" at the end, i + 2 equals the size and the escape is
    // refused.
    if (i + 2 >= in.size()) return false;
    int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
    // "%00" is refused because the path reaches open() as a C string, which a NUL would cut short.
    // "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

HRESULT fail(std::string* detail, HRESULT hr, const std::string& why) {
  if (detail) *detail = why;
  return hr;
}

// Opening the file proves that this process can read it, and fstat then examines that same open
// file. The descriptor is not kept; the caller gets the name and opens it again.
HRESULT use_local_file(const std::string& path, CacheFile& file, std::string* detail) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(detail, ErrnoResult(errno), path + ": " + std::strerror(errno));
  struct stat st;
  int rc = ::fstat(fd, &st);
  // Saved before close(), which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(detail, ErrnoResult(err), path + ": " + std::strerror(err));
  if (!S_ISREG(st.st_mode)) return fail(detail, ErrnoResult(EISDIR), path + ": not a regular file");
  file = CacheFile(path, false);
  return S_OK;
}

HRESULT use_file_url(const std::string& url, CacheFile& file, std::string* detail) {
  std::string rest = url.substr(url.find("://") + 3);
  size_t slash = rest.find('/');
  std::string host = lower(rest.substr(0, slash));
  if (slash == std::string::npos || (!host.empty() && host != "localhost"))
    return fail(detail, CurlResult(CURLE_UNSUPPORTED_PROTOCOL), "file URL on another host: " + url);
  std::string path;
  if (!percent_decode(rest.substr(slash), path)) return fail(detail, ErrnoResult(EINVAL), "malformed file URL: " + url);
  return use_local_file(path, file, detail);
}

std::string temp_dir() {
  // TMP wins over TMPDIR, and a variable set to an empty string is passed over.
  for (const char* var : {"TMP", "TMPDIR"})
    if (const char* dir = std::getenv(var); dir && *dir) return dir;
  return "/tmp";
}

// Where the transfer writes: the private file, a byte count against the cap, and why it stopped.
struct Sink {
  int fd = -1;
  uint64_t written = 0;
  uint64_t max_bytes = 0;
  bool too_large = false;
  // Kept here because errno may have changed by the time map_result() builds the message.
  int write_errno = 0;
};

// Returning a count other than the one delivered makes libcurl stop with CURLE_WRITE_ERROR. The
// reason is left in the sink, where map_result() finds it.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  size_t total = size * count;
  // The whole block is refused before it is written: with a cap of 100 and 90 bytes written, a
  // block of 20 would reach 110 and stops the transfer. Reaching exactly 100 is allowed.
  if (sink.max_bytes && sink.written + total > sink.max_bytes) {
    sink.too_large = true;
    return 0;
  }
  // write() may take part of the block, so the loop continues from the first unwritten byte.
  for (size_t done = 0; done < total;) {
    ssize_t n = ::write(sink.fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink.write_errno = errno;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  sink.written += total;
  return total;
}

// A nonzero answer makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which becomes E_ABORT. An
// empty hook lets the transfer run on.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* aborted = static_cast<const std::function<bool()>*>(user);
  return (*aborted && (*aborted)()) ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// libcurl keeps pointers to sink, errbuf and o.aborted, so these must outlive the transfer; it
// copies the URL string.
void configure(CURL* c, const std::string& url, const DownloadOptions& o, Sink& sink, char* errbuf) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so their targets need the same limit; otherwise a server could send
  // the transfer to another scheme.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, o.max_redirects);
  // Makes a status of 400 or above a failure instead of saving the server's error page as the
  // file.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which do not mix with downloads on worker
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, o.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, o.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, o.stall_timeout_s);
  // Stops early when the server announces a size over the cap; on_data() counts the bytes for
  // replies that announce none.
  if (o.max_bytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // Progress reporting is off by default, and without this line on_progress() would not be called.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &o.aborted);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
}

HRESULT map_result(CURLcode code, CURL* c, const Sink& sink, const char* errbuf, std::string* detail) {
  std::string why = *errbuf ? errbuf : curl_easy_strerror(code);
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: return fail(detail, E_ABORT, "download aborted");
    case CURLE_OUT_OF_MEMORY: return fail(detail, E_OUTOFMEMORY, why);
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      return fail(detail, HttpStatusResult(status), why);
    }
    // Covers both ways on_data() can stop. An exceeded cap is reported with the code libcurl uses
    // for an announced oversize, so callers see one result for both.
    case CURLE_WRITE_ERROR:
      if (sink.too_large) return fail(detail, CurlResult(CURLE_FILESIZE_EXCEEDED), "download larger than the size cap");
      if (sink.write_errno) why = std::string("writing the download: ") + std::strerror(sink.write_errno);
      return fail(detail, CurlResult(code), why);
    default: return fail(detail, CurlResult(code), why);
  }
}

HRESULT download_http(const std::string& url, CacheFile& file, const DownloadOptions& options, std::string* detail) {
  InitDownloads();
  std::string path = temp_dir() + "/quorin-download-XXXXXX";
  // mkostemp() replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  Sink sink;
  sink.max_bytes = options.max_bytes;
  sink.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (sink.fd < 0) return fail(detail, E_FAIL, std::string("cannot create a download file: ") + std::strerror(errno));
  CacheFile target(name.data(), true);  // removes the file on every failure path below
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    ::close(sink.fd);
    return fail(detail, E_FAIL, "cannot start a transfer");
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  configure(easy.get(), url, options, sink, errbuf);
  CURLcode code = curl_easy_perform(easy.get());
  // Closed before the result is looked at, so the descriptor is released on success and failure
  // alike.
  int close_rc = ::close(sink.fd);
  if (code != CURLE_OK) return map_result(code, easy.get(), sink, errbuf, detail);
  // Some file systems report a failed write as late as close(), so an error here means the data
  // may be incomplete.
  if (close_rc != 0) return fail(detail, E_FAIL, std::string("writing the download: ") + std::strerror(errno));
  file = std::move(target);
  return S_OK;
}

}  // namespace

bool IsURL(const std::string& text) {
  return !scheme_of(text).empty();
}

std::string ResolveDataPath(const std::string& path) {
  if (path.empty() || IsURL(path)) return path;
  try {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::current_path() / p;
    // Works on the text alone: with current directory "/home/u", "d/../a" becomes "/home/u/a". The
    // file need not exist and symbolic links are not resolved.
    return p.lexically_normal().string();
  } catch (const std::exception&) {
    return path;
  }
}

void InitDownloads() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HRESULT URLDownloadToCacheFile(const std::string& url, CacheFile& file, const DownloadOptions& options,
                               std::string* detail) {
  // Unlinks a download left from an earlier call and makes sure that a failure leaves the caller's
  // object empty.
  file.reset();
  if (detail) detail->clear();
  std::string scheme = scheme_of(url);
  if (scheme.empty()) return use_local_file(url, file, detail);
  if (scheme == "file") return use_file_url(url, file, detail);
  if (scheme != "http" && scheme != "https")
    return fail(detail, CurlResult(CURLE_UNSUPPORTED_PROTOCOL), "unsupported URL scheme: " + scheme);
  return download_http(url, file, options, detail);
}

namespace {

// Files handed out by URLDownloadToCacheFileA, removed at exit. Never destroyed: a worker may still
// download while the process ends.
struct CacheRegistry {
  std::mutex mutex;
  std::vector<std::string> paths;
};

CacheRegistry& cache_registry() {
  // The exit handler is registered with the first use of the registry. By the time it runs the
  // pointer is set, so its own call to cache_registry() just returns it.
  static CacheRegistry* registry = [] {
    auto* r = new CacheRegistry;
    std::atexit([] {
      CacheRegistry& reg = cache_registry();
      std::lock_guard<std::mutex> lock(reg.mutex);
      for (const std::string& p : reg.paths) ::unlink(p.c_str());
      reg.paths.clear();
    });
    return r;
  }();
  return *registry;
}

}  // namespace

// The lookup, unlink and erase share one lock, so the same entry cannot be removed twice by two
// threads.
void ReleaseCacheFile(const std::string& path) {
  CacheRegistry& reg = cache_registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto it = std::find(reg.paths.begin(), reg.paths.end(), path);
  if (it == reg.paths.end()) return;
  ::unlink(path.c_str());
  reg.paths.erase(it);
}

}  // namespace win

HRESULT URLDownloadToCacheFileA(void*, const char* url, char* buffer, DWORD buffer_length, DWORD, void* callback) {
  if (!url || !*url || !buffer || buffer_length == 0) return E_FAIL;
  static const win::DownloadOptions defaults;
  const auto* options = callback ? static_cast<const win::DownloadOptions*>(callback) : &defaults;
  win::CacheFile file;
  HRESULT hr = win::URLDownloadToCacheFile(url, file, *options);
  if (FAILED(hr)) return hr;
  // The terminating NUL needs room too: a name of 20 characters takes a buffer of at least 21.
  if (file.path().size() >= buffer_length) return E_OUTOFMEMORY;  // the file goes with `file`
  // Copied before release() below, which empties the path.
  std::memcpy(buffer, file.path().c_str(), file.path().size() + 1);
  if (file.temporary()) {
    win::CacheRegistry& reg = win::cache_registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.paths.push_back(file.release());  // the registry owns it now
  }
  return S_OK;
}
