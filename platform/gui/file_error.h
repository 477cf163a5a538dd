#pragma once
// The message a program shows when a file it was given cannot be opened, created, read or
// written: the path and, when known, the system's reason.

#include <string>

void AfxFileErrorMessage(const std::string& path, const std::string& error);
