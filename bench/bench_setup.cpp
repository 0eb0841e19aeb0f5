/*
 * Reads clocks, environment settings and /proc figures for the benchmarks, and runs a measurement
 * in a forked child. The child sends its result back as one struct through a pipe, and the parent
 * accepts it only when it arrives whole and the child exits with 0.
 */
#include "bench_setup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace bench {

namespace {

double clock_seconds(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  const size_t n = std::strlen(key);
  // The colon check stops a key from matching a longer name; strtod then skips the padding and
  // stops at the kB unit.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::strtod(line.c_str() + n + 1, nullptr) / 1024.0;
  return 0;
}

}  // namespace

double cpu_now() {
  return clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
}
double wall_now() {
  return clock_seconds(CLOCK_MONOTONIC);
}

int repeats(int fallback) {
  const char* env = std::getenv("BENCH_REPEAT");
  return std::max(1, env ? std::atoi(env) : fallback);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<int> counts_from_env(const char* name, const char* fallback) {
  const char* env = std::getenv(name);
  const std::string list = env ? env : fallback;
  std::vector<int> out;
  for (size_t at = 0; at < list.size();) {
    // With no comma left, find gives npos and min turns it into the list's end: "10,20" cuts at 2,
    // then at 5, and the loop ends with at = 6.
    const size_t comma = std::min(list.find(',', at), list.size());
    out.push_back(std::atoi(list.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  return out;
}

double peak_mb() {
  return status_mb("VmHWM");
}
double resident_mb() {
  return status_mb("VmRSS");
}

Isolated run_forked(double (*call)(void*), void* context) {
  // Output still buffered here would be copied into the child and printed twice.
  std::fflush(nullptr);
  int fds[2];
  Isolated result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Isolated mine;
    mine.value = call(context);
    mine.peak_mb = peak_mb();
    mine.ok = true;
    const ssize_t written = write(fds[1], &mine, sizeof mine);
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent.
    _exit(written == ssize_t(sizeof mine) ? 0 : 1);
  }
  // While the parent held this write end open, read would never see end of file if the child died
  // before writing.
  close(fds[1]);
  Isolated theirs;
  const bool got = pid > 0 && read(fds[0], &theirs, sizeof theirs) == ssize_t(sizeof theirs);
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) result = theirs;
  return result;
}

SqliteOdbc::SqliteOdbc(const char* driver) : dir_("bench_odbc") {
  if (std::FILE* f = std::fopen(dir_.file("odbcinst.ini").c_str(), "w")) {
    std::fprintf(f, "[SQLite3 Bench]\nDriver=%s\n", driver);
    std::fclose(f);
  }
  setenv("ODBCSYSINI", dir_.path().c_str(), 1);
}

}  // namespace bench
