#include "win/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

HANDLE result(intptr_t code) {
  return reinterpret_cast<HANDLE>(code);
}

}  // namespace

HANDLE ShellExecuteA(HANDLE, const char* verb, const char* file, const char*, const char*, int) {
  if (verb && *verb && std::strcmp(verb, "open") != 0) return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);
  std::string program = "xdg-open";
  std::string argument = file;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return result(rc == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  // The opener runs on its own; reap it when it ends so that it leaves no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return result(42);
}
