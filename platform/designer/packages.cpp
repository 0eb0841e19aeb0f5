/*
 * Turns package names into library files in one folder, loads and releases those libraries, and
 * reads the tables they export. LoadPackage and GetModuleHandle both go through PackageFileName,
 * so they agree on the path, and its folder is looked up afresh on each call. The folder setting
 * is the only state kept here, guarded by a mutex. Export and resource lookups work on a handle
 * that must still be loaded.
 */
#include "designer/packages.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace vcl {

namespace {

std::mutex folder_mutex;
std::string package_folder;

// readlink writes no terminator, so the buffer is cut to the returned length before the last slash
// is sought: "/opt/app/tool" gives "/opt/app". For "/tool" the result is empty, which still works
// once "/lib..." is appended.
std::string program_folder() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ends_with_bpl(std::string_view name) {
  // Without this check, size() - 4 would wrap around for shorter names.
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  return std::equal(tail.begin(), tail.end(), ".bpl",
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

void SetPackageFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(folder_mutex);
  package_folder = folder;
}

std::string PackageFolder() {
  {
    // The inner block copies the folder under the lock and releases it before the environment and
    // the program path are consulted.
    std::lock_guard<std::mutex> lock(folder_mutex);
    if (!package_folder.empty()) return package_folder;
  }
  if (const char* env = std::getenv("Q_PACKAGE_DIR"); env && *env) return env;
  return program_folder();
}

std::string PackageFileName(const std::string& name) {
  std::string_view stem = name;
  if (ends_with_bpl(stem)) stem.remove_suffix(4);
  // The stem is checked after the suffix is removed, so ".bpl" alone fails as empty. An embedded
  // NUL is refused because c_str() would end the path there. "QCube60.bpl" in folder "/plug"
  // becomes "/plug/libQCube60.so".
  bool plain = !stem.empty() && stem != "." && stem != ".." && stem.find('/') == std::string_view::npos &&
               stem.find('\0') == std::string_view::npos;
  if (!plain) throw EPackageError("Invalid package name '" + name + "'");
  return PackageFolder() + "/lib" + std::string(stem) + ".so";
}

HMODULE LoadPackage(const std::string& name) {
  std::string file = PackageFileName(name);
  HMODULE module = LoadLibraryA(file.c_str());
  if (!module) throw EPackageError("Can't load package " + name + ".\n" + GetLastErrorText());
  return module;
}

void UnloadPackage(HMODULE module) {
  if (!module || !FreeLibrary(module)) throw EPackageError("Invalid package handle");
}

HMODULE GetModuleHandle(const std::string& name) {
  // Only names ending in .bpl are mapped to the package folder, and those raise EPackageError when
  // they are not plain; other names are passed on unchanged.
  if (ends_with_bpl(name)) {
    if (HMODULE module = GetModuleHandleA(PackageFileName(name).c_str())) return module;
    // A package the program was linked against is loaded from wherever the linker found it; its library name
    // (lib<stem>.so) still finds it.
    std::string file = PackageFileName(name);
    return GetModuleHandleA(file.substr(file.rfind('/') + 1).c_str());
  }
  return GetModuleHandleA(name.c_str());
}

std::vector<std::string> PackageExportNames(HMODULE module) {
  std::vector<std::string> names;
  if (const QPackageExport* table = GetPackageExports(module))
    for (; table->name; ++table) names.emplace_back(table->name);
  return names;
}

const QPackageResource* FindPackageResource(HMODULE module, const std::string& type, const std::string& name) {
  if (!module) return nullptr;
  // Clears an older error, so that the check after dlsym reports on this lookup alone.
  dlerror();
  // The module's own table first: a package linking another package does not answer with the other's.
  void* sym = dlsym(module, Q_PACKAGE_RESOURCE_TABLE_SYMBOL);
  if (dlerror() || !sym) return nullptr;
  using TableFn = const QPackageResource* (*)();
  // The four-iterator form of equal also compares lengths, so a mere prefix does not match.
  auto same = [](const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::strlen(b), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
  };
  // A null type ends the table, and the first match wins. The entry is returned by pointer, not
  // copied.
  for (const QPackageResource* r = reinterpret_cast<TableFn>(sym)(); r->type; ++r)
    if (same(type, r->type) && same(name, r->name)) return r;
  return nullptr;
}

std::string GetPackageDescription(HMODULE module) {
  const QPackageResource* r = FindPackageResource(module, "DESCRIPTION", "DESCRIPTION");
  // The length comes from the resource's size, so the data needs no terminator.
  return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

}  // namespace vcl
