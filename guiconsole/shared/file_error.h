#pragma once
// The one message brimlet+ shows for a file it cannot use (open, create, write or take).

#include <string>

namespace guiconsole {

// "The file PATH cannot be used: ERROR." (without ": ERROR" when it is empty), warning icon.
void ShowFileError(const std::string& path, const std::string& error);

}  // namespace guiconsole
