/*
 * Lays out report lines and sends them through WriteRaw to one of two sinks: the caller's function
 * at once, or text_, which Close writes to disk in one go. With a file, Open must succeed before
 * lines are kept, and Close must be called to learn whether the write worked. Heading, WriteLine
 * and the column layouts share the indent level, and EndSection repeats the underline the last
 * Heading left.
 */
#include "model/report/report_writer.h"

#include <algorithm>
#include <string>

#include "model/abs_codes.h"
#include "platform/machine/user_file.h"

namespace model {

namespace {

int32_t Len(std::string_view text) {
    // Report fields are short; a field beyond 2^31 characters would be a caller's bug.
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX / 4));
}

}  // namespace

CReportWriter::CReportWriter() = default;

CReportWriter::CReportWriter(LineFunction lineFunction) : lineFunction_(std::move(lineFunction)) {}

CReportWriter::~CReportWriter() { static_cast<void>(Close()); }  // a destructor cannot answer; Close() can

int32_t CReportWriter::Open(const std::filesystem::path& path, bool overwrite) {
    if (lineFunction_) {
        return 0;
    }
    static_cast<void>(Close());  // the file an earlier Open left is let go: only the new one counts
    if (!overwrite && FileExists(path)) {
        error_ = path.string() + ": it exists already";
        return ABS_FILE_OPEN;
    }
    if (!platform::machine::CanReplaceUserFile(path, &error_)) {
        return ABS_FILE_OPEN;
    }
    // The report is held until Close, which replaces the file whole: a write that fails half
    // way leaves the old file as it was.
    path_ = path;
    text_.clear();
    open_ = true;
    error_.clear();
    return 0;
}

bool CReportWriter::FileExists(const std::filesystem::path& path) const {
    if (lineFunction_) {
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "r"));
    return f != nullptr;
}

int32_t CReportWriter::Close() {
    if (!open_) {
        return 0;
    }
    // Cleared before the write, and the text is dropped whatever the outcome, so a failed Close
    // cannot be retried: a second call returns 0.
    open_ = false;
    const bool written = platform::machine::ReplaceUserFile(path_, text_, &error_);
    text_.clear();
    return written ? 0 : ABS_FILE_IO;
}

bool CReportWriter::Indent() {
    if (indent_ >= kMaxIndent) {
        return false;
    }
    ++indent_;
    return true;
}

bool CReportWriter::Unindent() {
    if (indent_ <= 0) {
        return false;
    }
    --indent_;
    return true;
}

// The view may point into line_ or a local string, so a line function must copy what it wants to
// keep. Without one, text written while no file is open is dropped.
void CReportWriter::WriteRaw(std::string_view text, bool newline) {
    if (lineFunction_) {
        lineFunction_(text);
        return;
    }
    if (!open_) {
        return;
    }
    text_.append(text);
    if (newline) {
        text_.push_back('\n');
    }
}

void CReportWriter::WriteLine(std::string_view text, bool newline) {
    std::string line(static_cast<size_t>(indent_ * kIndentBlanks), ' ');
    line.append(text);
    WriteRaw(line, newline);
}

void CReportWriter::EmptyLines(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        WriteRaw({}, true);
    }
}

void CReportWriter::Heading(std::string_view text, int32_t level, bool centre) {
    CSimpleString heading(text);
    if (level == 0) {
        underline_ = CSimpleString();
    } else {
        // Measured before centring, so the underline matches the text and not the padded line.
        underline_.Fill(level == 1 ? '-' : '=', heading.Length());
    }
    if (centre) {
        heading = heading.Centre(width_);
        if (level != 0) {
            underline_ = underline_.Centre(width_);
        }
    }
    WriteLine(heading.View());
    if (level != 0) {
        WriteLine(underline_.View());
    }
}

bool CReportWriter::EndSection() {
    if (underline_.Empty()) {
        return false;
    }
    WriteLine(underline_.View());
    return true;
}

void CReportWriter::Pair(std::string_view label, std::string_view value) {
    const int32_t shift = indent_ * kIndentBlanks;
    const int32_t valueAt = std::max(kValueColumn, Len(label));
    const int32_t end = shift + valueAt + Len(value);
    line_.Resize(std::max(kMinLayoutSize, end));
    // Resize keeps the characters of the previous line, so they are blanked before the fields go
    // in.
    line_.Clear(' ');
    line_.Put(shift, label);
    line_.Put(shift + valueAt, value);
    WriteLayout(end);
}

void CReportWriter::Columns(std::string_view label1, std::string_view value1, std::string_view label2,
                            std::string_view value2) {
    // Positions are chained, each relative to the indent: a 20-character label1 puts value1 at 20,
    // a 15-character value1 then ends at 35 and moves label2 there from 34, while value2 stays at
    // 52 as long as label2 has at most 17 characters.
    const int32_t shift = indent_ * kIndentBlanks;
    const int32_t value1At = std::max(kValueColumn, Len(label1));
    const int32_t label2At = std::max(kLabel2Column, value1At + Len(value1));
    const int32_t value2At = std::max(kValue2Column, label2At + Len(label2));
    const int32_t end = shift + value2At + Len(value2);
    line_.Resize(std::max(kMinLayoutSize, end));
    line_.Clear(' ');
    line_.Put(shift, label1);
    line_.Put(shift + value1At, value1);
    line_.Put(shift + label2At, label2);
    line_.Put(shift + value2At, value2);
    WriteLayout(end);
}

// The buffer is at least 101 characters long even for a short line, so taking only the first `end`
// leaves out the blanks after the last field.
void CReportWriter::WriteLayout(int32_t end) {
    if (lineFunction_) {
        WriteRaw(line_.Prefix(std::min(end, width_)), false);
    } else {
        WriteRaw(line_.Prefix(end), true);
    }
}

}  // namespace model
