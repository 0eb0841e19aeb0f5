/*
 * Checks the module loader's Windows-style calls with a small test library and the builtin
 * kernel32. A call counter inside the library shows whether two handles share one loaded copy and
 * whether an unload really happened. Failures are followed through the last-error code and its
 * text, which belong to the calling thread. The final test hides a builtin export and must show it
 * again, since the setting isn't tied to a handle.
 */
#include "win/module.h"
#include "win/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const char* const test_module = Q_TEST_MODULE;

// Follows the reference count: two loads make 2, the first FreeLibrary leaves 1 and the second
// leaves 0. GetModuleHandleA adds none, so the lookups in between don't change the result.
TEST(ModuleLoader, LoadsCallsAndUnloadsALibrary) {
  HMODULE m = LoadLibraryA(test_module);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "q_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  // A second load shares the module (and its state) and takes a second reference.
  auto bump = reinterpret_cast<int (*)()>(GetProcAddress(m, "q_test_bump"));
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump(), 1);
  HMODULE again = LoadLibraryA(test_module);
  EXPECT_EQ(again, m);
  // The count goes on from 1 to 2 through the second handle, so both reach the same static data.
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(again, "q_test_bump"))(), 2);
  EXPECT_EQ(GetModuleHandleA(test_module), m);

  EXPECT_EQ(FreeLibrary(again), 1);
  EXPECT_EQ(GetModuleHandleA(test_module), m) << "one reference is still held";
  EXPECT_EQ(FreeLibrary(m), 1);
  EXPECT_EQ(GetModuleHandleA(test_module), nullptr) << "the last reference unloads it";

  // Loaded afresh, its state starts over: the lookup above did not keep it alive.
  HMODULE fresh = LoadLibraryA(test_module);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(fresh, "q_test_bump"))(), 1);
  FreeLibrary(fresh);
}

TEST(ModuleLoader, FailuresCarryCodeAndSystemText) {
  // Cleared first, so the code read below must come from the failed load.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadLibraryA("libquorin-no-such-module.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_NE(GetLastErrorText().find("libquorin-no-such-module.so"), std::string::npos) << GetLastErrorText();

  HMODULE m = LoadLibraryA(test_module);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, "q_test_missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(GetLastErrorText().find("q_test_missing"), std::string::npos) << GetLastErrorText();
  FreeLibrary(m);

  // A null handle finds no export and can't be freed; the code checked last is the one FreeLibrary
  // sets.
  EXPECT_EQ(GetProcAddress(nullptr, "q_test_add"), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleLoader, LastErrorIsPerThread) {
  SetLastError(ERROR_SUCCESS);
  // The join makes sure the failed load is over before this thread looks at its own error, which
  // must still be clear in both code and text.
  std::thread([] { LoadLibraryA("libquorin-no-such-module.so"); }).join();
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetLastErrorText(), "");
}

TEST(ModuleLoader, Kernel32IsBuiltinAndCanHideAnExport) {
  HMODULE k = GetModuleHandleA("KERNEL32.DLL");
  ASSERT_NE(k, nullptr);
  // Module names match in either case, unlike the export names checked below.
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), k);
  using ProcessTimes = BOOL (*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
  auto times = reinterpret_cast<ProcessTimes>(GetProcAddress(k, "GetProcessTimes"));
  ASSERT_NE(times, nullptr);
  FILETIME c, e, kt, ut;
  EXPECT_EQ(times(GetCurrentProcess(), &c, &e, &kt, &ut), 1);
  EXPECT_EQ(GetProcAddress(k, "getprocesstimes"), nullptr) << "export names are exact";

  win::SetBuiltinExportHidden("GetProcessTimes", true);
  EXPECT_EQ(GetProcAddress(k, "GetProcessTimes"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Hiding one name leaves the other exports reachable.
  EXPECT_NE(GetProcAddress(k, "GetTickCount"), nullptr);
  // Undone here because later lookups in this process would otherwise still get null.
  win::SetBuiltinExportHidden("GetProcessTimes", false);
  EXPECT_NE(GetProcAddress(k, "GetProcessTimes"), nullptr);
  EXPECT_EQ(FreeLibrary(k), 1);
}

}  // namespace
