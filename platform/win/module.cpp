/*
 * Offers the LoadLibraryA family of calls on top of dlopen, dlsym and dlclose, with a few built-in
 * modules served from static tables. Each entry point that takes a name or handle checks the
 * built-in tables first and goes to the dynamic loader when none matches. Failures leave a code
 * and a text in thread-local storage for GetLastError and GetLastErrorText; success does not reset
 * them, so they mean something only after a call has failed.
 */
#include "win/module.h"

#include "win/download.h"
#include "win/timing.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Per thread, so a failure on one thread does not overwrite what another is about to read.
thread_local DWORD last_error = ERROR_SUCCESS;
thread_local std::string last_error_text;

// Accepts a null text because dlerror() may return null.
void fail(DWORD code, const char* text) {
  last_error = code;
  last_error_text = text ? text : "";
}

// A built-in module is a static table; its handle is the table's address, which dlopen never returns.
struct BuiltinExport {
  const char* name;
  FARPROC proc;
};

struct BuiltinModule {
  const char* name;
  const BuiltinExport* exports;
  size_t count;
};

const BuiltinExport kernel32_exports[] = {
    {"GetProcessTimes", reinterpret_cast<FARPROC>(&GetProcessTimes)},
    {"GetTickCount", reinterpret_cast<FARPROC>(&GetTickCount)},
};
const BuiltinModule kernel32 = {"kernel32.dll", kernel32_exports, std::size(kernel32_exports)};

const BuiltinExport urlmon_exports[] = {
    {"URLDownloadToCacheFileA", reinterpret_cast<FARPROC>(&URLDownloadToCacheFileA)},
};
const BuiltinModule urlmon = {"urlmon.dll", urlmon_exports, std::size(urlmon_exports)};
const BuiltinModule* const builtins[] = {&kernel32, &urlmon};

// Guards hidden_exports, which lookups read and SetBuiltinExportHidden changes.
std::mutex hidden_mutex;
std::set<std::string> hidden_exports;

bool same_text(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop ends at the shorter text, so this is true only when both ended together: "urlmon"
  // does not match "urlmon.dll".
  return *a == *b;
}

const BuiltinModule* builtin_by_name(const char* name) {
  for (const BuiltinModule* m : builtins)
    if (same_text(name, m->name)) return m;
  return nullptr;
}

const BuiltinModule* builtin_by_handle(HMODULE module) {
  for (const BuiltinModule* m : builtins)
    if (module == static_cast<const void*>(m)) return m;
  return nullptr;
}

HMODULE handle_of(const BuiltinModule* m) {
  return const_cast<BuiltinModule*>(m);
}

// A hidden name is reported as missing from whichever built-in module is asked. Pointers already
// handed out keep working.
FARPROC builtin_proc(const BuiltinModule& m, const char* name) {
  {
    std::lock_guard<std::mutex> lock(hidden_mutex);
    if (hidden_exports.count(name)) return nullptr;
  }
  for (size_t i = 0; i < m.count; ++i)
    if (std::strcmp(m.exports[i].name, name) == 0) return m.exports[i].proc;
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
  if (!name || !*name) {
    fail(ERROR_MOD_NOT_FOUND, "empty module name");
    return nullptr;
  }
  if (const BuiltinModule* m = builtin_by_name(name)) return handle_of(m);
  // Clears an older loader error, so that the text read after a failure belongs to this call.
  dlerror();
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) fail(ERROR_MOD_NOT_FOUND, dlerror());
  return handle;
}

// A null name skips the built-in tables and reaches dlopen(), which answers with the main
// program's handle. RTLD_NOLOAD finds a module without loading it.
HMODULE GetModuleHandleA(const char* name) {
  if (name && builtin_by_name(name)) return handle_of(builtin_by_name(name));
  dlerror();
  void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    fail(ERROR_MOD_NOT_FOUND, dlerror());
    return nullptr;
  }
  // The module stays loaded through whoever loaded it; this lookup must not keep it alive.
  dlclose(handle);
  return handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) {
    fail(ERROR_INVALID_HANDLE, "invalid module handle or procedure name");
    return nullptr;
  }
  if (const BuiltinModule* m = builtin_by_handle(module)) {
    FARPROC proc = builtin_proc(*m, name);
    if (!proc) fail(ERROR_PROC_NOT_FOUND, (std::string(m->name) + ": undefined symbol: " + name).c_str());
    return proc;
  }
  dlerror();
  // A symbol may have a null address, so the result alone does not show failure; dlerror(),
  // cleared just before, does.
  void* sym = dlsym(module, name);
  if (const char* err = dlerror()) {
    // Copied first, because GetPackageExports() makes further loader calls that can overwrite
    // dlerror()'s buffer.
    std::string text = err;
    // A module without the symbol may still list the name in its own export table, which ends at
    // an entry with a null name.
    if (const QPackageExport* table = GetPackageExports(module))
      for (; table->name; ++table)
        if (std::strcmp(table->name, name) == 0) return table->proc;
    fail(ERROR_PROC_NOT_FOUND, text.c_str());
    return nullptr;
  }
  if (!sym) fail(ERROR_PROC_NOT_FOUND, (std::string("null symbol: ") + name).c_str());
  return reinterpret_cast<FARPROC>(sym);
}

// The symbol looked up is a function that returns the table. A module without one gives nullptr
// and leaves the last error untouched.
const QPackageExport* GetPackageExports(HMODULE module) {
  if (!module || builtin_by_handle(module)) return nullptr;
  dlerror();
  // A handle's lookup searches the module itself before the libraries it depends on, so a package that links
  // another package still finds its own table.
  void* sym = dlsym(module, Q_PACKAGE_EXPORT_TABLE_SYMBOL);
  if (dlerror() || !sym) return nullptr;
  using TableFn = const QPackageExport* (*)();
  return reinterpret_cast<TableFn>(sym)();
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    fail(ERROR_INVALID_HANDLE, "invalid module handle");
    return 0;
  }
  // Built-in modules are static and not counted, so freeing one succeeds and its handle stays
  // valid.
  if (builtin_by_handle(module)) return 1;
  dlerror();
  if (dlclose(module) != 0) {
    fail(ERROR_INVALID_HANDLE, dlerror());
    return 0;
  }
  return 1;
}

DWORD GetLastError() {
  return last_error;
}

// Clears the text so that an older message is not paired with the new code.
void SetLastError(DWORD code) {
  last_error = code;
  last_error_text.clear();
}

std::string GetLastErrorText() {
  return last_error_text;
}

namespace win {
void SetBuiltinExportHidden(const char* name, bool hidden) {
  std::lock_guard<std::mutex> lock(hidden_mutex);
  if (hidden)
    hidden_exports.insert(name);
  else
    hidden_exports.erase(name);
}
}  // namespace win
