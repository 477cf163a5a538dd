#pragma once
// Opening an event file by other means than the Load button (a file dropped on the main
// window): the events window opens, or is reused, and shows the file.

#include <string>
#include <vector>

namespace guiconsole {

// False when the file cannot be read (the user is told) or there is no events window.
bool OpenEventFileWindow(const std::string& path);
// The dropped files with the extension ".evt", each in the events window.
void OpenDroppedEventFiles(const std::vector<std::string>& paths);

}  // namespace guiconsole
