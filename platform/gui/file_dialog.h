#pragma once
// CFileDialog: the open and save dialogs. Filters are written as the platform writes them,
// "Event log (*.evt)|*.evt||". While a FileDialogScript exists no dialog is shown: each one is
// recorded and answered from the script (a path, or cancel when the script is empty).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

class CWnd;

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                unsigned flags = 0, const char* filter = nullptr, CWnd* parent = nullptr);

    int DoModal();
    // The chosen path; the default extension is added when the name has none.
    std::string GetPathName() const { return path_; }
    std::string GetFileName() const;
    std::string GetFileExt() const;

    bool IsOpenDialog() const { return open_; }
    const std::string& Filter() const { return filter_; }
    const std::string& DefaultExt() const { return defaultExt_; }
    const std::string& InitialName() const { return initialName_; }
    // The dialog's title (the platform's own when empty).
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }

private:
    bool open_;
    std::string defaultExt_;
    std::string initialName_;
    unsigned flags_;
    std::string filter_;
    CWnd* parent_;
    std::string path_;
    std::string title_;
};

class FileDialogScript {
public:
    struct Request {
        bool open;
        std::string filter;
        std::string defaultExt;
        std::string initialName;
        std::string title;
    };
    FileDialogScript();
    ~FileDialogScript();
    FileDialogScript(const FileDialogScript&) = delete;
    FileDialogScript& operator=(const FileDialogScript&) = delete;

    void Answer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
    const std::vector<Request>& Requests() const { return requests_; }

    static FileDialogScript* Active();
    std::optional<std::string> Take(const CFileDialog& dialog);

private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<Request> requests_;
    FileDialogScript* previous_;
};

// "Event log (*.evt)|*.evt||" as Qt writes filters: "Event log (*.evt) (*.evt)". The dialog
// matches names against the last parentheses and shows the description alone.
std::string QtFilterOf(const std::string& filter);
