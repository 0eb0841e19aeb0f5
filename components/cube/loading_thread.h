#pragma once
// Background loading of a cube file named by a DataPath (a local path, a file:// URL or an http/https URL).
// The worker only fetches the file and opens it; the cube reads it on the main thread after the hand-over.
//
// Hand-over protocol. The worker decides under state_lock_ whether to hand over (not told to terminate and still
// bound to its client), marks itself finished, leaves the lock and only then queues the client's DataLoaded on
// the main thread, so a main thread that stops the load meanwhile never waits on a worker that waits on it.
// Stop, on the main thread, cancels a queued hand-over, and either frees a finished thread at once or detaches
// a running one: it forgets its client and frees itself when its run ends. The thread does not free itself
// before Stop, so a queued hand-over always finds it.
//
// Failures become the error text (under error_lock_): the download's result texts, the module loader's texts, or
// "Unknown error occurred on loading data." for anything else.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "vcl/classes/streams.h"
#include "vcl/classes/thread.h"

namespace Quorincube {

class TLoadingThread;

// The side of the cube that takes the hand-over, on the main thread.
class loading_client_t {
 public:
  virtual ~loading_client_t() = default;
  virtual void DataLoaded(TLoadingThread* thread) = 0;
};

class TLoadingThread : public vcl::TThread {
  VCL_CLASS(TLoadingThread, vcl::TThread)
 public:
  // Created suspended; resolves the DataPath into the URL (on the calling, main thread). Start with Resume.
  TLoadingThread(loading_client_t* client, const std::string& data_path);
  ~TLoadingThread() override;

  // Main thread; see above. The object may be gone when Stop returns.
  void Stop();

  const std::string& url() const { return url_; }
  // Main thread, after the hand-over.
  std::string error_text() const;
  vcl::TStream* stream() const { return stream_.get(); }
  bool finished() const;
  // Loading threads not yet freed, detached ones included. A detached download removes its cache file only as it
  // ends: whatever must outlive every download (a test's temporary folder) waits for none to be left.
  static int Instances();

 protected:
  void Execute() override;

 private:
  void set_error(const std::string& text);
  void download();

  loading_client_t* client_;
  std::unique_ptr<vcl::TFileStream> stream_;
  mutable std::recursive_mutex state_lock_;  // finished_ and client_: whether the thread still hands over, and to whom
  mutable std::recursive_mutex error_lock_;  // error_
  std::string url_;
  std::string error_;
  bool finished_ = false;
  bool stopped_ = false;
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);  // read and cleared on the main thread only
};

// A DataPath in the form the loader fetches and names in messages: '\' from old forms becomes '/', URLs stay,
// local paths become absolute and lexically normalised.
std::string resolve_data_path(const std::string& data_path);

}  // namespace Quorincube
