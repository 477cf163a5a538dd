#pragma once
// CSimpleString: the owned text of the report writer and the agent's values.

#include <cstdint>
#include <string>
#include <string_view>

namespace model {

class CSimpleString {
public:
    CSimpleString() = default;
    explicit CSimpleString(std::string_view text) { Assign(text); }

    void Assign(std::string_view text) { text_.assign(text); }
    // `count` copies of `c`; nothing for a count of 0 or less.
    void Fill(char c, int32_t count);
    void CopyFrom(const CSimpleString& source) { text_ = source.text_; }
    void Append(std::string_view text) { text_.append(text); }

    // A copy padded to `width`: (width - length) / 2 blanks before, blanks after up to the
    // width. A string at least as long as the width comes back unchanged.
    CSimpleString Centre(int32_t width) const;

    // The first `count` characters (none for a count below 0); with pad, a shorter string is
    // filled with blanks up to `count`.
    CSimpleString FixedWidth(int32_t count, bool pad) const;

    int32_t Length() const { return static_cast<int32_t>(text_.size()); }
    bool Empty() const { return text_.empty(); }
    const char* Text() const { return text_.c_str(); }
    std::string_view View() const { return text_; }

    friend bool operator==(const CSimpleString&, const CSimpleString&) = default;

private:
    std::string text_;
};

}  // namespace model
