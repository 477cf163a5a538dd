#pragma once
// mavrel's log file: opened for appending under an exclusive lock (a second mavrel cannot
// open it), with a line at opening and at closing.

#include <string>
#include <string_view>

namespace notifier {

class NotifierLog {
public:
    NotifierLog() = default;
    ~NotifierLog() { Close(); }
    NotifierLog(const NotifierLog&) = delete;
    NotifierLog& operator=(const NotifierLog&) = delete;

    // OpenNotifierLog: false with `error` when the file cannot be opened or is locked.
    bool Open(const std::string& name, std::string* error);
    // CloseNotifierLog; nothing when it is not open.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The whole text or nothing: a write that fails part-way is cut back to where it began, so
    // that no record stands half in the file. False with `error` (when given) saying why.
    bool Write(std::string_view text, std::string* error = nullptr);
    // The open file's absolute name.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The local time as asctime writes it: "Wed Jun 30 21:49:08 1993\n".
std::string AsctimeText(long long seconds);
// The current local time in that form, without the line feed.
std::string TimeText();

}  // namespace notifier
