/*
 * Loads modules by name and finds procedures in them, with one mutex-guarded map from name to
 * handle shared by all callers. get_module_proc first obtains the handle through load_module_once,
 * then looks up the address, and turns a failure of either step into null or an exception as the
 * caller chose.
 */
#include "components/base/module_loader.h"

#include <map>
#include <mutex>

#include "vcl/rtl/exceptions.h"
#include "win/module.h"

namespace Dynamic {

namespace {

class module_list_t {
 public:
  ~module_list_t() {
    for (auto& [name, handle] : modules_) FreeLibrary(handle);
  }
  HMODULE load(const std::string& name) {
    // The lock is held across the load itself, so two threads asking for the same new name cannot
    // both load it; the second finds the stored handle.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = modules_.find(name);
    if (it != modules_.end()) return it->second;
    HMODULE handle = LoadLibraryA(name.c_str());
    if (handle) modules_.emplace(name, handle);
    return handle;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, HMODULE> modules_;
};

// Never destroyed: a loading thread that outlives main() may still look a module up while the statics go.
module_list_t& modules() {
  static module_list_t* list = new module_list_t;
  return *list;
}

// The exception carries the system error code as well as the text, so callers can test the number.
[[noreturn]] void raise_os_error(const std::string& text) {
  throw vcl::EOSError(text, static_cast<int32_t>(GetLastError()));
}

}  // namespace

HMODULE load_module_once(const std::string& module) {
  return modules().load(module);
}

FARPROC get_module_proc(const std::string& module, const std::string& procedure, bool raise) {
  HMODULE handle = load_module_once(module);
  if (!handle) {
    if (raise) raise_os_error("Error loading module '" + module + "'.\r\n" + GetLastErrorText());
    return nullptr;
  }
  FARPROC proc = GetProcAddress(handle, procedure.c_str());
  if (!proc && raise)
    raise_os_error("Can not find procedure '" + procedure + "' in module '" + module + "'.\r\n" + GetLastErrorText());
  return proc;
}

}  // namespace Dynamic
