/*
 * Fetches a file on a worker thread, opens it as a stream and passes the thread object to its
 * client on the main thread. Execute runs download, turns exceptions into error text and queues
 * DataLoaded after failures too, so the client must look at error_text before it uses stream. Stop
 * ends the object's life, at once or when the run ends.
 */
#include "components/cube/loading_thread.h"

#include <algorithm>

#include "components/base/exceptions.h"
#include "components/base/module_loader.h"
#include "vcl/rtl/format.h"
#include "win/download.h"

namespace Quorincube {

namespace {

using download_proc_t = HRESULT (*)(void*, const char*, char*, DWORD, DWORD, void*);

}  // namespace

std::string resolve_data_path(const std::string& data_path) {
  std::string path = data_path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return win::ResolveDataPath(path);
}

namespace {
std::atomic<int> loading_thread_instances{0};
}  // namespace

TLoadingThread::TLoadingThread(loading_client_t* client, const std::string& data_path)
    : vcl::TThread(true), client_(client), url_(resolve_data_path(data_path)) {
  win::InitDownloads();  // libcurl's global set-up belongs on the main thread
  ++loading_thread_instances;
}

TLoadingThread::~TLoadingThread() {
  // Execute uses this object's members: end it before they go.
  if (Started() && !Finished()) {
    // Terminate comes before the wait: it makes the download's aborted callback answer true, so
    // WaitFor need not last for the whole transfer.
    Terminate();
    WaitFor();
  }
  --loading_thread_instances;
}

int TLoadingThread::Instances() {
  return loading_thread_instances.load();
}

std::string TLoadingThread::error_text() const {
  std::lock_guard<std::recursive_mutex> guard(error_lock_);
  return error_;
}

bool TLoadingThread::finished() const {
  std::lock_guard<std::recursive_mutex> guard(state_lock_);
  return finished_;
}

void TLoadingThread::set_error(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(error_lock_);
  error_ = text;
}

void TLoadingThread::download() {
  auto proc =
      reinterpret_cast<download_proc_t>(Dynamic::get_module_proc("urlmon.dll", "URLDownloadToCacheFileA", true));
  std::string buffer(4096, '\0');
  win::DownloadOptions options;
  options.aborted = [this] { return Terminated(); };
  // The size passed is one less than the buffer's 4096, so the last byte stays zero and c_str()
  // below ends inside it.
  const HRESULT result = proc(nullptr, url_.c_str(), buffer.data(), 4095, 0, &options);
  switch (result) {
    case 0: {
      const std::string local = buffer.c_str();
      stream_ = std::make_unique<vcl::TFileStream>(local, vcl::fmOpenRead | vcl::fmShareDenyWrite);
      win::ReleaseCacheFile(local);  // a downloaded copy goes once it is open; a local file stays
      break;
    }
    // An abort sets no error text and leaves stream_ null.
    case E_ABORT: break;
    case E_FAIL: throw OLAPException("The operation failed.");
    case E_OUTOFMEMORY:
      throw OLAPException("The buffer length is invalid or there was insufficient memory to complete the operation.");
    default: throw OLAPException("File download failed with the error code: %x", {static_cast<uint32_t>(result)});
  }
}

void TLoadingThread::Execute() {
  {
    std::lock_guard<std::recursive_mutex> guard(state_lock_);
    finished_ = false;
  }
  try {
    download();
  } catch (const vcl::Exception& e) {
    set_error(e.Message());
  } catch (...) {
    set_error("Unknown error occurred on loading data.");
  }
  bool hand_over;
  {
    std::lock_guard<std::recursive_mutex> guard(state_lock_);
    hand_over = !Terminated() && client_ != nullptr;
    finished_ = true;
  }
  if (hand_over) {
    // Reading client_ without the lock is sound here: Stop clears it only while finished_ is
    // false.
    loading_client_t* client = client_;
    // The lambda owns a share of the flag, so it can test it even after this object is deleted.
    std::shared_ptr<bool> live = live_;
    Queue([this, client, live] {
      if (*live) client->DataLoaded(this);
    });
  }
}

void TLoadingThread::Stop() {
  if (stopped_) return;
  stopped_ = true;
  *live_ = false;  // a hand-over queued from now on finds nobody
  RemoveQueuedEvents(this);
  bool done;
  {
    std::lock_guard<std::recursive_mutex> guard(state_lock_);
    // A thread that never started counts as done, since no run would come to free it.
    done = finished_ || !Started();
    if (!done) {
      client_ = nullptr;
      Terminate();
      SetFreeOnTerminate(true);
    }
  }
  // finished_ may be set while Execute is still queueing; the destructor then waits for the run to
  // end.
  if (done) delete this;
}

}  // namespace Quorincube
