#include "platform/gui/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <filesystem>

#include "platform/gui/qt_convert.h"
#include "platform/gui/wnd.h"

namespace {
FileDialogScript* g_fileDialogScript = nullptr;

// The default extension without its dot; empty for a pattern such as "*", which the dialog
// cannot add to a name (DoModal adds it to the name chosen).
std::string DialogSuffixOf(const std::string& defaultExt) {
    std::string suffix = !defaultExt.empty() && defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt;
    if (suffix.find_first_of("*?") != std::string::npos) return {};
    return suffix;
}
// The toolkit's dialog, asking itself before a file is replaced: after No the dialog takes
// the keyboard back (without a window manager nobody else gives it back), and the name field
// has the focus again.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& title, const QString& name, const QString& filter, bool ask)
        : QFileDialog(parent, title, name, filter), ask_(ask) {}

    void accept() override {
        const QStringList files = selectedFiles();
        const QFileInfo target(files.isEmpty() ? QString() : files.front());
        if (ask_ && acceptMode() == AcceptSave && target.exists() && !target.isDir()) {
            const auto answer = QMessageBox::warning(
                this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?").arg(target.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                TakeKeyboardBack();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    void TakeKeyboardBack() {
        activateWindow();
        raise();
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->setFocus(Qt::OtherFocusReason);
    }

    bool ask_;
};
}  // namespace

FileDialogScript::FileDialogScript() : previous_(g_fileDialogScript) { g_fileDialogScript = this; }
FileDialogScript::~FileDialogScript() { g_fileDialogScript = previous_; }
FileDialogScript* FileDialogScript::Active() { return g_fileDialogScript; }

std::optional<std::string> FileDialogScript::Take(const CFileDialog& d) {
    requests_.push_back({d.IsOpenDialog(), d.Filter(), d.DefaultExt(), d.InitialName(), d.Title()});
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::string QtFilterOf(const std::string& filter) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < filter.size()) {
        const size_t bar = filter.find('|', at);
        parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, unsigned flags,
                         const char* filter, CWnd* parent)
    : open_(openFileDialog != 0),
      defaultExt_(defaultExt ? defaultExt : ""),
      initialName_(fileName ? fileName : ""),
      flags_(flags),
      filter_(filter ? filter : ""),
      parent_(parent) {}

int CFileDialog::DoModal() {
    std::optional<std::string> chosen;
    if (FileDialogScript* script = FileDialogScript::Active()) {
        chosen = script->Take(*this);
    } else {
        QWidget* parent = parent_ ? parent_->Widget() : nullptr;
        const bool ask = !open_ && (flags_ & OFN_OVERWRITEPROMPT);
        SaveDialog dialog(parent, ToQString(title_), ToQString(initialName_), ToQString(QtFilterOf(filter_)), ask);
        dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // The toolkit matches the patterns in the last parentheses of each filter; the user
        // reads the description as the program wrote it, without them added a second time.
        // The question before replacing is the dialog's own (SaveDialog::accept).
        QFileDialog::Options options = QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite;
        dialog.setOptions(options);
        // The dialog adds the extension itself, so that the name it asks about before
        // replacing, and looks for before opening, is the file the user means.
        const std::string suffix = DialogSuffixOf(defaultExt_);
        if (!suffix.empty()) dialog.setDefaultSuffix(ToQString(suffix));
        // The toolkit gives a save dialog's start name the first filter's extension in place of
        // its own ("mavrel.log" as "mavrel.LOG"): the dialog starts from the name as given.
        if (!open_ && !initialName_.empty()) dialog.selectFile(ToQString(initialName_));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = FromQString(dialog.selectedFiles().front());
    }
    if (!chosen || chosen->empty()) return IDCANCEL;
    std::filesystem::path p(*chosen);
    if (!defaultExt_.empty() && !p.has_extension()) {
        const std::string ext = defaultExt_.front() == '.' ? defaultExt_ : "." + defaultExt_;
        p += ext;
    }
    path_ = p.string();
    return IDOK;
}

std::string CFileDialog::GetFileName() const { return std::filesystem::path(path_).filename().string(); }

std::string CFileDialog::GetFileExt() const {
    const std::string ext = std::filesystem::path(path_).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}
