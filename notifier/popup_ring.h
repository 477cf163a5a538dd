#pragma once
// The texts waiting for their message box: 100 entries, a write index and a read index
// (-1 while nothing waits). The ring is full when the write index reaches the read index.

#include <array>
#include <string>
#include <string_view>

namespace notifier {

class PopupRing {
public:
    static constexpr int kEntries = 100;
    static constexpr size_t kMaxChars = 199;

    bool Empty() const { return read_ < 0; }
    bool Full() const { return write_ == read_; }
    // Stores the text (UTF-8, cut to 199 characters) and returns its index; -1 when the ring is full.
    int Put(std::string_view text);
    // The oldest waiting text (empty when none).
    const std::string& Front() const;
    // The oldest text was shown: the next one waits, or none.
    void Advance();
    int ReadIndex() const { return read_; }
    int WriteIndex() const { return write_; }

private:
    std::array<std::string, kEntries> texts_;
    int write_ = 0;
    int read_ = -1;
};

}  // namespace notifier
