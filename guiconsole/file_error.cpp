/*
 * Builds one warning sentence for a file, ending after "used" when the error text is empty.
 */
#include "guiconsole/file_error.h"

#include "platform/gui/message_box.h"

namespace guiconsole {

void ShowFileError(const std::string& path, const std::string& error) {
    AfxMessageBox("The file " + path + " cannot be used" + (error.empty() ? "." : ": " + error + "."),
                  MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace guiconsole
