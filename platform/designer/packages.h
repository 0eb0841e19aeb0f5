// Packages: the environment's plug-ins, shared libraries in one plug-in folder. A package is named as on the
// described platform ("QCube60.bpl"); its file here is lib<stem>.so in the plug-in folder ("libQCube60.so").
// The folder is the one set with SetPackageFolder, else $Q_PACKAGE_DIR, else the running program's folder. Only a
// plain file name is accepted, so a package name never reaches outside the folder.
#pragma once

#include <string>
#include <vector>

#include "vcl/rtl/exceptions.h"
#include "win/module.h"

namespace vcl {

VCL_EXCEPTION_CLASS(EPackageError, Exception);

void SetPackageFolder(const std::string& folder);  // empty: back to the default
std::string PackageFolder();
// The library file of a package name; raises EPackageError "Invalid package name '%s'" for anything but a plain
// file name.
std::string PackageFileName(const std::string& name);

// Opens the package (its static initialisation runs); raises EPackageError "Can't load package %s.\n%s" with the
// dynamic linker's reason. Each successful load takes one reference.
HMODULE LoadPackage(const std::string& name);
// Drops one reference; raises EPackageError for a handle that is not a loaded package.
void UnloadPackage(HMODULE module);
// The handle of a package (or any library) already loaded: a package from the plug-in folder, or one loaded under
// its library name (lib<stem>.so, as the program's own links are); null when it is not loaded. Takes no reference.
HMODULE GetModuleHandle(const std::string& name);
// The names in a package's export table, in table order.
std::vector<std::string> PackageExportNames(HMODULE module);

// A package's resources (the table is declared in win/module.h, as packages of the run time list theirs too).
// The resource of that type and name (names compare without case, as resource names do); null when none.
const QPackageResource* FindPackageResource(HMODULE module, const std::string& type, const std::string& name);
// The package's description; empty when it has none.
std::string GetPackageDescription(HMODULE module);

}  // namespace vcl
