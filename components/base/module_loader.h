#pragma once
// The process-wide module loader: a module is loaded the first time it is asked for and kept until the process
// ends; a module that fails to load is not remembered, so a later call tries again. Names compare exactly.
// Safe to call from any thread.
#include <string>

#include "win/windows.h"

namespace Dynamic {

// The module's handle, nil when it cannot be loaded.
HMODULE load_module_once(const std::string& module);

// The address of a procedure of the module. When the module or the procedure cannot be had: nil, or with
// `raise` the class library's OS error with the text "Error loading module '%s'.\r\n%s" (module, system message)
// or "Can not find procedure '%s' in module '%s'.\r\n%s" (procedure, module, system message).
FARPROC get_module_proc(const std::string& module, const std::string& procedure, bool raise);

}  // namespace Dynamic
