// Opening a document or URL for the user with the desktop's opener.
//
// ShellExecuteA starts "xdg-open" with the file as its one argument, as an argument vector: no shell
// ever parses the text, so quotes, ';', '$(...)' and the like reach the opener unchanged. Only the
// verb "open" (or none) is supported; parameters, directory and show command are not used. It answers
// a value above 32 on success and an error code up to 32 on failure, which is what its callers test.
#pragma once

#include "win/windows.h"

#include <cstdint>

constexpr intptr_t SE_ERR_FNF = 2;       // the opener could not be started
constexpr intptr_t SE_ERR_NOASSOC = 31;  // a verb other than "open"
constexpr intptr_t SE_ERR_ACCESSDENIED = 5;

// REQUIRES: file is not null.
HANDLE ShellExecuteA(HANDLE window, const char* verb, const char* file, const char* parameters, const char* directory,
                     int show);
