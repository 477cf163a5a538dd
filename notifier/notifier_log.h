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
    bool Write(std::string_view text);
    // The open file's absolute name.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The local time as asctime writes it: "Wed Jun 30 21:49:08 1993\n".
std::string AsctimeText(long long seconds);

}  // namespace notifier
