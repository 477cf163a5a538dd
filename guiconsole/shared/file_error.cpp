/*
 * Shows file failures in message boxes and saves through ReplaceUserFile, whose error text
 * ShowSaveError can turn into a sentence.
 */
#include "guiconsole/shared/file_error.h"

#include <cctype>

#include "platform/gui/file_error.h"
#include "platform/gui/message_box.h"
#include "platform/machine/user_file.h"

namespace guiconsole {

void ShowFileError(const std::string& path, const std::string& error) { AfxFileErrorMessage(path, error); }

bool SaveUserFile(const std::string& path, std::string_view contents, std::string& error) {
    return platform::machine::ReplaceUserFile(path, contents, &error);
}

void ShowSaveError(const std::string& why) {
    std::string text = why.empty() ? std::string("The file cannot be saved") : why;
    // The fallback text keeps index 0 valid. toupper is undefined for negative values, hence the
    // unsigned char.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    AfxMessageBox(text + ".", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace guiconsole
