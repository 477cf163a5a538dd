/*
 * Keeps texts in a fixed circle of slots, with read_ at -1 while it is empty.
 */
#include "notifier/popup_ring.h"

#include "notifier/utf8_text.h"

namespace notifier {

int PopupRing::Put(std::string_view text) {
    if (Full()) return -1;
    const int index = write_;
    texts_[size_t(index)] = Utf8Head(text, kMaxChars);
    if (read_ < 0) read_ = index;
    write_ = (write_ + 1) % kEntries;
    return index;
}

const std::string& PopupRing::Front() const {
    static const std::string none;
    return read_ < 0 ? none : texts_[size_t(read_)];
}

void PopupRing::Advance() {
    if (read_ < 0) return;
    read_ = (read_ + 1) % kEntries;
    // Reaching write_ after a step means empty; equal indexes otherwise mean full.
    if (read_ == write_) read_ = -1;
}

}  // namespace notifier
