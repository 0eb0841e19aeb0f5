// Fetching a cube file named by a URL or a local path into a file the caller can open.
//
// Local paths and file:// URLs (host empty or "localhost") are returned as they are: no copy. http
// and https URLs are downloaded with libcurl into a private file (mkstemp: created exclusively,
// mode 0600, never named after the URL) in $TMP, else $TMPDIR, else /tmp. The CacheFile removes a
// downloaded file when it is destroyed; it never removes a local file. Any other scheme is refused.
//
// Results, as the callers of a URL download test for them:
//   S_OK            the file is in place;
//   E_ABORT         the abort hook asked to stop (the file is gone);
//   E_FAIL          a local failure: no temporary file, no transfer handle;
//   E_OUTOFMEMORY   allocation failed inside the transfer;
//   0x800C0000 + s  the server answered with HTTP status s >= 400 (404 gives 0x800C0194);
//   0x800D0000 + c  libcurl failed with code c (a refused scheme, also after a redirect, gives 0x800D0001);
//   0x80070000 + e  a local path cannot be used: errno e.
// On failure the CacheFile is empty and no temporary file is left behind.
#pragma once

#include "win/windows.h"

#include <cstdint>
#include <functional>
#include <string>

namespace win {

class CacheFile {
 public:
  CacheFile() = default;
  CacheFile(std::string path, bool temporary) : path_(std::move(path)), temporary_(temporary) {}
  CacheFile(CacheFile&& other) noexcept;
  CacheFile& operator=(CacheFile&& other) noexcept;
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;
  ~CacheFile() { reset(); }

  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }
  bool temporary() const { return temporary_; }  // a download of ours, removed by reset()
  void reset();
  // Gives up the file without removing it; the caller owns it from then on.
  std::string release();

 private:
  std::string path_;
  bool temporary_ = false;
};

struct DownloadOptions {
  std::function<bool()> aborted;  // polled during the transfer (at least once a second); true stops it
  long connect_timeout_s = 30;
  long stall_timeout_s = 60;    // slower than low_speed_bytes a second for this long fails the transfer
  long low_speed_bytes = 1024;  // a server trickling bytes must not hold a download open for ever
  long max_redirects = 10;
  uint64_t max_bytes = 0;  // 0: no cap
};

constexpr HRESULT HttpStatusResult(long status) {
  return static_cast<HRESULT>(0x800C0000u + static_cast<uint32_t>(status));
}
constexpr HRESULT CurlResult(int code) {
  return static_cast<HRESULT>(0x800D0000u + static_cast<uint32_t>(code));
}
constexpr HRESULT ErrnoResult(int e) {
  return static_cast<HRESULT>(0x80070000u + static_cast<uint32_t>(e));
}

// True for text that starts with a URL scheme followed by "://". "C:\x" and "C:/x" are paths.
bool IsURL(const std::string& text);

// A DataPath in the form the loader shows and fetches: URLs unchanged; local paths made absolute
// against the current directory and lexically normalised. Anything that fails leaves it unchanged.
std::string ResolveDataPath(const std::string& path);

// Initialises libcurl once. Call on the main thread before the first worker downloads; the
// download calls it too, so forgetting it is safe when only one thread downloads.
void InitDownloads();

// REQUIRES: url is not empty. detail, when given, receives a readable cause of a failure.
HRESULT URLDownloadToCacheFile(const std::string& url, CacheFile& file, const DownloadOptions& options = {},
                               std::string* detail = nullptr);

// Removes a file that URLDownloadToCacheFileA downloaded, before the exit would; other paths are left alone.
void ReleaseCacheFile(const std::string& path);

}  // namespace win

// The late-bound entry point, exported by the built-in module "urlmon.dll" for callers that bind it late:
// downloads url as above into buffer (the local file name, NUL-terminated). callback is the status
// callback: null, or a const win::DownloadOptions* whose abort hook stops the transfer.
// A downloaded file stays until ReleaseCacheFile or the end of the process (a caller may still read it after the
// download returns); a local file is named as it is. A buffer too short for the name gives E_OUTOFMEMORY.
HRESULT URLDownloadToCacheFileA(void* caller, const char* url, char* buffer, DWORD buffer_length, DWORD reserved,
                                void* callback);
