#pragma once
// brimlet+'s error reporter: every failure of the controller libraries becomes one message box.

#include <optional>
#include <string>

#include "access/result_code.h"

namespace guiconsole {

// The text ReportLibraryError shows for a status; nullopt for 0 (success shows nothing).
std::optional<std::string> LibraryErrorText(ctrlaccess::ResultCode status);

// Shows the text in a message box with OK and the warning icon; returns when it is closed.
void ReportLibraryError(ctrlaccess::ResultCode status);

}  // namespace guiconsole
