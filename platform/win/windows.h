// The handful of Windows types and result codes that our callers name, with Linux-native widths.
// Only what the module loader, the timers and the download use; nothing here is a Windows header.
#pragma once

#include <cstdint>

using DWORD = uint32_t;
using BOOL = int;  // 0 false, 1 true (no TRUE/FALSE names: they clash with C libraries' macros)
using HRESULT = int32_t;
using HANDLE = void*;
using HMODULE = void*;
using FARPROC = void (*)();

// A FILETIME counts 100-nanosecond ticks, split in two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// Last-error codes set by the module loader.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
