#include "guiconsole/events/event_doc.h"

#include <algorithm>
#include <filesystem>

#include "guiconsole/events/event_ids.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/file_error.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/access_lost.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/file.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/resources.h"
#include "platform/machine/machine_root.h"

namespace guiconsole {
namespace {

constexpr size_t kRecord = ctrlaccess::EVENT_REQUEST_BYTES;

// Whole records of an open file, from its start, at most kMaxEventRecords of them.
std::vector<EventFileRecord> ReadRecords(CFile& file) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(kRecord * 16);
    while (bytes.size() < kMaxEventRecords * kRecord) {
        const size_t n = file.Read(chunk);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
    }
    std::vector<EventFileRecord> records = DecodeEventFile(bytes);
    if (records.size() > kMaxEventRecords) records.resize(kMaxEventRecords);
    return records;
}

// Replaces the file whole: a write that dies half way leaves the old file as it was.
bool WriteEventFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return SaveUserFile(path, contents, error);
}

bool Shows(const EventFileRecord& r, int number) {
    return RecordType(r) == ctrlaccess::EVENT_DRIVER || int(RecordAdapter(r)) == number;
}

}  // namespace

std::string CEventDoc::LogPath() { return LoadStringResource(IDS_EVENT_LOG_FILE); }

BOOL CEventDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    ShowController();
    return TRUE;
}

void CEventDoc::ShowController() {
    shownFile_.clear();
    if (CDocTemplate* t = GetDocTemplate()) SetTitle(t->GetDocString(CDocTemplate::windowTitle));
}

void CEventDoc::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        const std::vector<uint8_t> bytes = EncodeEventFile(Records);
        if (!bytes.empty() && !archive.Write(bytes)) ShowFileError(archive.GetFile()->GetFilePath(), "write failed");
        return;
    }
    Records = archive.GetFile() ? ReadRecords(*archive.GetFile()) : std::vector<EventFileRecord>{};
    UpdateAllViews(nullptr);
}

bool CEventDoc::ReadLog(CFile& log, std::vector<EventFileRecord>& logged) {
    std::string error;
    if (!log.Open(LogPath(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareExclusive,
                  &error)) {
        if (!logWarned_) {
            logWarned_ = true;
            AfxMessageBox(std::string(GetMessageText("M4009")) + "\n" + LogPath(), MB_OK | MB_ICONEXCLAMATION);
        }
        return false;
    }
    log.Seek(0, CFile::seekBegin);
    logged = ReadRecords(log);
    return true;
}

bool CEventDoc::PollEvents() { return Poll(false); }

bool CEventDoc::Poll(bool clearLog, bool allowReopen) {
    model::CController* c = ControllerForRequest();
    if (!c) return true;
    const uint32_t serial = c->info.serialNumber();
    CFile log;
    std::vector<EventFileRecord> logged;
    if (AutoLogSave && !ReadLog(log, logged)) return false;
    if (clearLog) logged.clear();
    const size_t loggedBefore = logged.size();
    size_t position = 0;
    std::vector<EventFileRecord> list;
    ctrlaccess::EventRequest request;
    request.handle = ctrlaccess::EVENT_HANDLE_START;
    for (int n = 0; n < kMaxEventsPerPoll && c->ReadEvent(ctrlaccess::EVENT_READ_CONSOLE, request); ++n) {
        EventFileRecord r = ToFileRecord(request);
        if (AutoLogSave) {
            bool duplicate = false;
            while (position < logged.size() && !duplicate) duplicate = IsLoggedDuplicate(logged[position++], r, serial);
            if (!duplicate && logged.size() < kMaxEventRecords) {
                SetRecordTag(r, serial);
                logged.push_back(r);
                position = logged.size();
            }
        } else if (Shows(r, c->number)) {
            list.insert(list.begin(), r);
        }
        if (request.handle == ctrlaccess::EVENT_HANDLE_START) break;
    }
    if (model::AccessLost(c->status)) {
        // What was read may be only part of what the controller holds: the log and the list
        // stay as they were, and the poll through access opened anew catches up.
        if (AutoLogSave) log.Close();
        if (!allowReopen) ReportLibraryErrorOnce(c->status);
        else if (ReopenAfterLoss(c->status)) return Poll(clearLog, false);
        return true;
    }
    if (AutoLogSave && clearLog) {
        // The log is rewritten whole (held open meanwhile): never emptied before it is complete.
        std::string error;
        if (!WriteEventFileWhole(LogPath(), EncodeEventFile(logged), error)) ShowSaveError(error);
        log.Close();
    } else if (AutoLogSave) {
        // New records go after the last whole one (a part record at the end is overwritten).
        log.Seek(int64_t(loggedBefore * kRecord), CFile::seekBegin);
        const std::vector<EventFileRecord> added(logged.begin() + std::ptrdiff_t(loggedBefore), logged.end());
        if (!added.empty()) log.Write(EncodeEventFile(added));
        log.Close();
    }
    // A file on show stays until the user goes back to the controller's events.
    if (!shownFile_.empty()) return true;
    if (AutoLogSave) ListFromLog(logged, serial, c->number);
    else Records = std::move(list);
    UpdateAllViews(nullptr);
    return true;
}

// Newest first; of equal times the later log record first.
void CEventDoc::ListFromLog(const std::vector<EventFileRecord>& logged, uint32_t serial, int number) {
    Records.clear();
    for (auto it = logged.rbegin(); it != logged.rend(); ++it)
        if (RecordTag(*it) == serial && Shows(*it, number)) Records.push_back(*it);
    std::stable_sort(Records.begin(), Records.end(),
                     [](const EventFileRecord& a, const EventFileRecord& b) { return RecordTime(a) > RecordTime(b); });
}

std::string CEventDoc::FileFilter() const {
    const CDocTemplate* t = GetDocTemplate();
    const std::string name = t ? t->GetDocString(CDocTemplate::filterName) : "Event log (*.evt)";
    const std::string ext = t ? t->GetDocString(CDocTemplate::filterExt) : ".evt";
    return name + "|*" + ext + "|All Files (*.*)|*.*||";
}

bool CEventDoc::OpenEventFile(const std::string& path) {
    CFile file;
    std::string error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ShowFileError(path, error);
        return false;
    }
    shownFile_ = path;
    const std::string base = GetDocTemplate() ? GetDocTemplate()->GetDocString(CDocTemplate::windowTitle) : "";
    SetTitle(base + " - " + path.substr(path.find_last_of('/') + 1));
    CArchive archive(&file, CArchive::load);
    Serialize(archive);
    return true;
}

void CEventDoc::LoadLog() {
    CFileDialog dialog(TRUE, "evt", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, FileFilter().c_str());
    if (dialog.DoModal() != IDOK) return;
    OpenEventFile(dialog.GetPathName());
}

// The file is replaced whole: a save that dies half way leaves the old file as it was.
void CEventDoc::SaveLogAs() {
    CFileDialog dialog(FALSE, "evt", "tezevt.evt", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, FileFilter().c_str());
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    // An old file is held while it is replaced, so that one another opening holds is refused; a
    // new one is not made before its contents are complete.
    CFile file;
    std::string error;
    if (std::filesystem::exists(path) && !file.Open(path, CFile::modeWrite | CFile::shareExclusive, &error)) {
        ShowFileError(path, error);
        return;
    }
    if (!WriteEventFileWhole(path, EncodeEventFile(Records), error)) ShowSaveError(error);
}

void CEventDoc::ClearLog() {
    ShowController();
    Poll(true);
}
void CEventDoc::ClearEvents() {
    // A refused clear leaves the events, which the poll below shows again.
    static_cast<void>(RequestOfSelectedController([](model::CController& c) { return c.ClearEvents(); }));
    ShowController();
    PollEvents();
}

}  // namespace guiconsole
