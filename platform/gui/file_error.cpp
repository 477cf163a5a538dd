/*
 * Words one warning from path and reason; an empty reason drops the colon part.
 */
#include "platform/gui/file_error.h"

#include "platform/gui/message_box.h"

void AfxFileErrorMessage(const std::string& path, const std::string& error) {
    AfxMessageBox("The file " + path + " cannot be used" + (error.empty() ? "." : ": " + error + "."),
                  MB_OK | MB_ICONEXCLAMATION);
}
