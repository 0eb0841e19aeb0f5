// Cube store benchmark: one table of timings and memory per table size.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "sqlite_group.h"

namespace {

std::vector<uint64_t> sizes() {
  std::vector<uint64_t> out;
  const char* env = std::getenv("BENCH_SIZES");
  std::string list = env ? env : "100000,1000000,10000000";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(std::strtoull(list.substr(pos, comma - pos).c_str(), nullptr, 10));
    pos = comma + 1;
  }
  return out;
}

void run_one(uint64_t records) {
  bench::SqliteTimes sq = bench::sqlite_group_by(records);
  std::printf("%10llu | %10.3f | %10llu\n", (unsigned long long)records, sq.group_by_seconds,
              (unsigned long long)sq.groups);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--records") == 0) {
    run_one(std::strtoull(argv[2], nullptr, 10));
    return 0;
  }
  std::printf("%10s | %10s | %10s\n", "records", "SQLite s", "groups");
  std::fflush(stdout);
  for (uint64_t n : sizes()) {
    // Each size in its own process, so that its peak memory is its own.
    std::string arg = std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", argv[0], "--records", arg.c_str(), (char*)nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%10llu | failed\n", (unsigned long long)n);
  }
  return 0;
}
