// Module loading over the dynamic linker, under the Windows names the components call.
//
// LoadLibraryA opens a shared library (dlopen, symbols bound now); GetProcAddress finds an export
// (dlsym); FreeLibrary drops one reference (dlclose); GetModuleHandleA finds an already loaded
// module without taking a reference. A failure returns null/FALSE and records, for the calling
// thread, an error code (GetLastError) and the dynamic linker's own text (GetLastErrorText).
//
// "kernel32.dll" is a built-in module (any letter case): it exports GetProcessTimes and
// GetTickCount, so code that looks them up by name at run time keeps working on Linux.
#pragma once

#include "win/windows.h"

#include <string>

HMODULE LoadLibraryA(const char* name);
HMODULE GetModuleHandleA(const char* name);  // null name: the program itself
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

DWORD GetLastError();
void SetLastError(DWORD code);
// The system's text for the calling thread's last failure of a call above; empty when none.
std::string GetLastErrorText();

namespace win {
// Test hook: hides (or shows again) one export of the built-in kernel32 module, so that the
// fallback of a caller that finds no such procedure can be exercised.
void SetBuiltinExportHidden(const char* name, bool hidden);
}  // namespace win
