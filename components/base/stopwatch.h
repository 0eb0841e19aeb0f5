#pragma once
// The stopwatch: long operations report to one process-wide observer when they start (-1/-1), when they end
// (elapsed CPU and real seconds) and when an exception ends them (-2/-2). The observer's own time is not
// counted. Main thread only.
#include <cstdint>

#include "vcl/classes/closure.h"
#include "vcl/classes/object.h"

namespace Quorincube {

enum TStopwatchEvent : uint8_t {
  swe_none = 0,
  swe_read_dataset = 1,  // reading records from a dataset into the engine (sender nil)
  swe_build_cube = 2,    // building the engine cube from a dataset
  swe_load_cube = 3,     // loading a cube file
  swe_save_cube = 4,     // saving a cube file
  swe_build_slice = 5,   // building a slice
  swe_build_permutation = 6,
  swe_apply_filter = 7,
};

using TStopwatchObserver = vcl::TClosure<void(vcl::TObject* sender, TStopwatchEvent event, uint32_t sequence,
                                              double cpu_seconds, double real_seconds)>;

// Installs the observer and answers the previous one (an empty closure: none).
TStopwatchObserver RegisterStopwatchObserver(TStopwatchObserver observer);

class TStopwatchGuard {
 public:
  TStopwatchGuard(TStopwatchEvent event, vcl::TObject* sender);
  ~TStopwatchGuard();
  TStopwatchGuard(const TStopwatchGuard&) = delete;
  TStopwatchGuard& operator=(const TStopwatchGuard&) = delete;

  // Ends the measurement; reports the elapsed time when `report` is set.
  void stop(bool report = true);

  vcl::TObject* sender() const { return sender_; }
  TStopwatchEvent event() const { return event_; }  // 0 once ended or disabled
  uint32_t sequence() const { return sequence_; }

 private:
  bool report();

  vcl::TObject* sender_;
  TStopwatchEvent event_;
  uint32_t sequence_ = 0;
  double cpu_ = -1.0;
  double real_ = -1.0;
};

}  // namespace Quorincube
