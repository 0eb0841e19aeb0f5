// Sampling one phase of a benchmark with perf: run the bench under
//   mkfifo ctl; perf record --control fifo:ctl --delay=-1 ... bench
// with BENCH_PERF_CTL=ctl and BENCH_PERF_PHASE=<name>[,<name>...]; a perf_phase_t of a listed name enables the
// sampling for its lifetime, every other phase runs unsampled. Without the variables it does nothing.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

class perf_phase_t {
 public:
  explicit perf_phase_t(const char* name) {
    const char* ctl = std::getenv("BENCH_PERF_CTL");
    const char* phase = std::getenv("BENCH_PERF_PHASE");
    if (!ctl || !phase || !listed(phase, name)) return;
    fd_ = ::open(ctl, O_WRONLY);
    send("enable\n");
  }
  ~perf_phase_t() {
    if (fd_ < 0) return;
    send("disable\n");
    ::close(fd_);
  }
  perf_phase_t(const perf_phase_t&) = delete;
  perf_phase_t& operator=(const perf_phase_t&) = delete;

 private:
  static bool listed(const char* list, const char* name) {
    const size_t n = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += n)
      if ((at == list || at[-1] == ',') && (at[n] == '\0' || at[n] == ',')) return true;
    return false;
  }
  void send(const char* command) {
    if (fd_ >= 0 && ::write(fd_, command, std::strlen(command)) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  int fd_ = -1;
};

}  // namespace bench
