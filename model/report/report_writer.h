#pragma once
// CReportWriter: the line formatter of the configuration report. Four indent levels of four
// blanks, headings underlined with '-' or '=', and label/value layouts at fixed columns,
// written to a text file or handed line by line to a caller's function.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/report/line_buffer.h"
#include "model/simple_string.h"

namespace model {

class CReportWriter {
public:
    using LineFunction = std::function<void(std::string_view line)>;

    static constexpr int32_t kMaxIndent = 3;
    static constexpr int32_t kIndentBlanks = 4;
    static constexpr int32_t kDefaultWidth = 80;
    // Columns of the pair and columns layouts, relative to the indent.
    static constexpr int32_t kValueColumn = 18;
    static constexpr int32_t kLabel2Column = 34;
    static constexpr int32_t kValue2Column = 52;
    // The layout buffer is never shorter than this.
    static constexpr int32_t kMinLayoutSize = 101;

    // File output: nothing is written until Open succeeds.
    CReportWriter();
    // Line output: every line goes to `lineFunction`, without a line end.
    explicit CReportWriter(LineFunction lineFunction);
    ~CReportWriter();

    CReportWriter(const CReportWriter&) = delete;
    CReportWriter& operator=(const CReportWriter&) = delete;

    // 0, or ABS_FILE_OPEN when the file cannot be created or replaced, or, without `overwrite`,
    // exists already. Always 0 with a line function. Nothing is changed on disk before Close.
    [[nodiscard]] int32_t Open(const std::filesystem::path& path, bool overwrite);
    // Whether the file can be opened for reading; false with a line function.
    bool FileExists(const std::filesystem::path& path) const;
    // Replaces the file whole with the report: 0, or ABS_FILE_IO when it could not be written
    // (the old file is then as it was).
    [[nodiscard]] int32_t Close();
    // Which file a failed Open or Close could not use, and why.
    const std::string& LastError() const { return error_; }

    // One level more (refused at 3) or less (refused at 0).
    bool Indent();
    bool Unindent();
    int32_t IndentLevel() const { return indent_; }

    int32_t Width() const { return width_; }
    void SetWidth(int32_t width) { width_ = width > 0 ? width : 0; }

    // The indent's blanks followed by `text`. To a file, `newline` ends the line with "\n".
    void WriteLine(std::string_view text, bool newline = true);
    void EmptyLines(int32_t count);

    // Writes the text, then, for a nonzero level, its underline of '-' (level 1) or '='
    // (other levels) as long as the text; with `centre` both are centred in the width. The
    // underline is kept for EndSection (a level-0 heading keeps none).
    void Heading(std::string_view text, int32_t level, bool centre);
    // Writes the kept underline again; false when there is none.
    bool EndSection();
    const CSimpleString& Underline() const { return underline_; }

    // Label at column 0, value at column 18 or right after a longer label.
    void Pair(std::string_view label, std::string_view value);
    // Label 1 at 0, value 1 at 18, label 2 at 34, value 2 at 52; each pushed right by a
    // longer field before it.
    void Columns(std::string_view label1, std::string_view value1, std::string_view label2, std::string_view value2);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    // Hands over the first `end` characters of the layout buffer: cut at the width for a
    // line function, ended with "\n" for a file.
    void WriteLayout(int32_t end);
    void WriteRaw(std::string_view text, bool newline);

    CSimpleString underline_;
    int32_t indent_ = 0;
    LineFunction lineFunction_;
    int32_t width_ = kDefaultWidth;
    CLineBuffer line_;
    std::filesystem::path path_;
    std::string text_;  // the file's report, written whole by Close
    bool open_ = false;
    std::string error_;
};

}  // namespace model
