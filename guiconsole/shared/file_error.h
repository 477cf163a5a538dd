#pragma once
// The one message brimlet+ shows for a file it cannot use (open, create, write or take).

#include <string>
#include <string_view>

namespace guiconsole {

// "The file PATH cannot be used: ERROR." (without ": ERROR" when it is empty), warning icon.
void ShowFileError(const std::string& path, const std::string& error);

// A save that failed, in the words of the replace that says which file and why ("cannot save
// PATH (writing failed): File too large; it is as it was"), as a sentence, warning icon.
void ShowSaveError(const std::string& why);

// Replaces a file the user names whole with `contents` (its mode kept; a new one gets the usual
// mode). False with `error` saying which file and why; the old file is then as it was.
bool SaveUserFile(const std::string& path, std::string_view contents, std::string& error);

}  // namespace guiconsole
