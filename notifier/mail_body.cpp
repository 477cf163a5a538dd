#include "notifier/mail_body.h"

namespace notifier {

namespace {

std::string LeftOutLine(size_t count, size_t limit, std::string_view whereTheyAre) {
    return (count == 1 ? std::string("1 event is") : std::to_string(count) + " events are") +
           " left out of this mail (it holds at most " + std::to_string(limit) + " bytes); " +
           std::string(whereTheyAre) + "\n";
}

}  // namespace

void MailBody::Clear() {
    text_.clear();
    ends_.clear();
    leftOut_ = 0;
}

void MailBody::Add(std::string_view part) {
    if (leftOut_ == 0 && text_.size() + part.size() <= limit_) {
        text_ += part;
        ends_.push_back(text_.size());
    } else {
        ++leftOut_;  // later events, though shorter, stay out too: the mail keeps their order
    }
}

std::string MailBody::Text(std::string_view whereTheyAre) const {
    if (leftOut_ == 0) return text_;
    // The line takes the room of the last events it replaces.
    size_t kept = ends_.size();
    std::string line = LeftOutLine(leftOut_, limit_, whereTheyAre);
    while (kept > 0 && ends_[kept - 1] + line.size() > limit_) {
        --kept;
        line = LeftOutLine(leftOut_ + ends_.size() - kept, limit_, whereTheyAre);
    }
    std::string text = text_.substr(0, kept > 0 ? ends_[kept - 1] : 0) + line;
    if (text.size() > limit_) text.resize(limit_);  // a place too long to say whole
    return text;
}

}  // namespace notifier
