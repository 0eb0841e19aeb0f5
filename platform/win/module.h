// Module loading over the dynamic linker, under the Windows names the components call.
//
// LoadLibraryA opens a shared library (dlopen, symbols bound now); GetProcAddress finds an export
// (dlsym); FreeLibrary drops one reference (dlclose); GetModuleHandleA finds an already loaded
// module without taking a reference. A failure returns null/FALSE and records, for the calling
// thread, an error code (GetLastError) and the dynamic linker's own text (GetLastErrorText).
//
// "kernel32.dll" and "urlmon.dll" are built-in modules (any letter case): the first exports
// GetProcessTimes and GetTickCount, the second URLDownloadToCacheFileA (win/download.h), so code
// that binds them by name at run time keeps working on Linux. Freeing them does nothing.
#pragma once

#include "win/windows.h"

#include <cstddef>
#include <string>

// A package's exports whose names cannot be dynamic-linker symbols ("@Unit@Register$qqrv") are listed in a table
// that the package hands out through the C function q_package_exports; GetProcAddress looks there when the linker
// knows no symbol of that name. In exactly one source file of the package:
//   Q_PACKAGE_EXPORTS_BEGIN
//     Q_PACKAGE_EXPORT("@Unit@Register$qqrv", &unit::Register)
//   Q_PACKAGE_EXPORTS_END
struct QPackageExport {
  const char* name;
  FARPROC proc;
};
#define Q_PACKAGE_EXPORT_TABLE_SYMBOL "q_package_exports"
#define Q_PACKAGE_EXPORTS_BEGIN                                                                 \
  extern "C" __attribute__((visibility("default"))) const QPackageExport* q_package_exports() { \
    static const QPackageExport table[] = {
#define Q_PACKAGE_EXPORT(name, fn) {name, reinterpret_cast<FARPROC>(fn)},
#define Q_PACKAGE_EXPORTS_END \
  { nullptr, nullptr }        \
  }                           \
  ;                           \
  return table;               \
  }
// The table of a loaded module; null when it has none.
const QPackageExport* GetPackageExports(HMODULE module);

// A package's resources, as the environment reads them from a package file: its description (type "DESCRIPTION",
// UTF-8 text) and bitmaps (type "BITMAP", the bytes of a BMP file), by name. A package lists them once:
//   Q_PACKAGE_RESOURCES_BEGIN
//     Q_PACKAGE_RESOURCE("BITMAP", "TQUORINCUBE", bytes, size)
//   Q_PACKAGE_RESOURCES_END
namespace vcl {
struct QPackageResource {
  const char* type;
  const char* name;
  const unsigned char* data;
  size_t size;
};
}  // namespace vcl
#define Q_PACKAGE_RESOURCE_TABLE_SYMBOL "q_package_resources"
#define Q_PACKAGE_RESOURCES_BEGIN                                                                        \
  extern "C" __attribute__((visibility("default"))) const vcl::QPackageResource* q_package_resources() { \
    static const vcl::QPackageResource table[] = {
#define Q_PACKAGE_RESOURCE(type, name, data, size) {type, name, data, size},
#define Q_PACKAGE_RESOURCES_END    \
  { nullptr, nullptr, nullptr, 0 } \
  }                                \
  ;                                \
  return table;                    \
  }

HMODULE LoadLibraryA(const char* name);
HMODULE GetModuleHandleA(const char* name);  // null name: the program itself
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

DWORD GetLastError();
void SetLastError(DWORD code);
// The system's text for the calling thread's last failure of a call above; empty when none.
std::string GetLastErrorText();

namespace win {
// Test hook: hides (or shows again) one export of the built-in modules, so that the
// fallback of a caller that finds no such procedure can be exercised.
void SetBuiltinExportHidden(const char* name, bool hidden);
}  // namespace win
