#pragma once
// CEventDoc: the events window's list. Each poll reads the selected controller's event
// buffer; with Auto Log Save every event seen is kept in the temporary log, which then
// supplies the list (newest first). Lists are loaded from and saved to event files.

#include <string>
#include <vector>

#include "guiconsole/events/event_file.h"
#include "platform/gui/document.h"

class CFile;

namespace guiconsole {

// Reads of one poll, at most: a controller that never reports its last event cannot hang it.
inline constexpr int kMaxEventsPerPoll = 65536;
// Records a file or the log may bring, at most.
inline constexpr size_t kMaxEventRecords = 100000;

class CEventDoc : public CDocument {
public:
    BOOL OnNewDocument() override;
    void Serialize(CArchive& archive) override;

    // False when the temporary log cannot be opened (the list is kept).
    bool PollEvents();
    void LoadLog();
    void SaveLogAs();
    void ClearLog();
    void ClearEvents();
    // Shows the file's records until Clear Log or Clear Events; false when it cannot be read.
    bool OpenEventFile(const std::string& path);

    const std::string& ShownFile() const { return shownFile_; }
    // The temporary log: in the current directory.
    static std::string LogPath();

    std::vector<EventFileRecord> Records;
    int AutoLogSave = 1;

private:
    // One poll; with clearLog the log keeps only what the controller holds now. A poll that
    // finds access lost polls once more through access opened anew, when allowed.
    bool Poll(bool clearLog, bool allowReopen = true);
    bool ReadLog(CFile& log, std::vector<EventFileRecord>& logged);
    void ListFromLog(const std::vector<EventFileRecord>& logged, uint32_t serial, int number);
    void ShowController();
    std::string FileFilter() const;

    std::string shownFile_;
    bool logWarned_ = false;
};

}  // namespace guiconsole
