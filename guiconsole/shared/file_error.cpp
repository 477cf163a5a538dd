#include "guiconsole/shared/file_error.h"

#include "platform/gui/file_error.h"

namespace guiconsole {

void ShowFileError(const std::string& path, const std::string& error) { AfxFileErrorMessage(path, error); }

}  // namespace guiconsole
