/*
 * Keeps an object identifier as a fixed array of numbers together with its dotted text. Text input
 * is parsed into numbers first, and each change to the numbers also renews or clears the text, so
 * the two agree. Input is cut to the array's size before it reaches Assign, which does not check
 * it. Conversion to and from the service's structure copies the numbers, so neither side holds the
 * other's memory.
 */
#include "snmpagent/mib_oid.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace snmpagent {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '.'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses every run of digits; false when a run holds anything else or a number does not fit
// in 32 bits. The overflow is caught before the multiplication, so no value wraps around.
bool ParseRuns(std::string_view text, std::vector<uint32_t>& out) {
    constexpr uint32_t max = std::numeric_limits<uint32_t>::max();
    size_t i = 0;
    while (i < text.size()) {
        // Separators are skipped one at a time, so a leading or doubled one adds no number:
        // ".1..3" gives 1 and 3.
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        uint32_t value = 0;
        for (; i < text.size() && !IsSeparator(text[i]); ++i) {
            char c = text[i];
            if (!IsDigit(c)) return false;
            uint32_t digit = static_cast<uint32_t>(c - '0');
            // With value 429496729 a digit 5 passes, since 4294967290 / 10 is 429496729, and gives
            // 4294967295. A digit 6 lowers the limit to 429496728 and is refused.
            if (value > (max - digit) / 10) return false;
            value = value * 10 + digit;
        }
        out.push_back(value);
    }
    return true;
}

}  // namespace

CMibOid::CMibOid(std::string_view text) {
    std::vector<uint32_t> values;
    // Leaves the object empty, dropping the numbers parsed before the bad run.
    if (!ParseRuns(text, values)) return;
    Assign(static_cast<uint32_t>(std::min<size_t>(values.size(), MaxLength)), values.data());
}

CMibOid::CMibOid(uint32_t id) { Assign(1, &id); }

CMibOid::CMibOid(uint32_t count, const uint32_t* ids) {
    if (ids) Assign(std::min(count, MaxLength), ids);
}

CMibOid::CMibOid(const CMibOid& other) { Assign(other.length_, other.ids_.data()); }

CMibOid& CMibOid::operator=(const CMibOid& other) {
    if (this != &other) Assign(other.length_, other.ids_.data());
    return *this;
}

// The count must not exceed MaxLength. Numbers beyond it stay in the array from earlier use, and
// length_ alone tells which ones are valid.
void CMibOid::Assign(uint32_t count, const uint32_t* ids) {
    length_ = count;
    std::copy(ids, ids + count, ids_.begin());
    RebuildText();
}

void CMibOid::Append(const CMibOid& other) {
    // Worked out before length_ changes, so an OID can be appended to itself. With 95 numbers here
    // and 10 in the other, 5 are taken.
    uint32_t take = std::min(other.length_, MaxLength - length_);
    std::copy(other.ids_.begin(), other.ids_.begin() + take, ids_.begin() + length_);
    length_ += take;
    RebuildText();
}

void CMibOid::IncrementLast() {
    if (length_ == 0) return;
    ++ids_[length_ - 1];
    RebuildText();
}

int CMibOid::Compare(const CMibOid& other) const {
    uint32_t common = std::min(length_, other.length_);
    for (uint32_t i = 0; i < common; ++i) {
        // Numbers are compared, not text, so .1.3.6 comes before .1.3.10.
        if (ids_[i] != other.ids_[i]) return ids_[i] < other.ids_[i] ? -1 : 1;
    }
    if (length_ == other.length_) return 0;
    return length_ < other.length_ ? -1 : 1;
}

// An OID is a prefix of itself, and the empty OID is a prefix of every OID.
bool CMibOid::IsPrefixOf(const CMibOid& other) const {
    return length_ <= other.length_ && std::equal(ids_.begin(), ids_.begin() + length_, other.ids_.begin());
}

void CMibOid::Clear() {
    length_ = 0;
    text_.clear();
    text_.shrink_to_fit();
}

bool CMibOid::ToAsnOid(AsnObjectIdentifier* out) const {
    if (!out) return false;
    SnmpUtilOidFree(out);
    // Only borrows the array for the copy call. The cast is needed because the service's structure
    // has a non-const pointer, and the call only reads from its source.
    AsnObjectIdentifier self{length_, const_cast<UINT*>(ids_.data())};
    return SnmpUtilOidCpy(out, &self) == SNMPAPI_NOERROR;
}

void CMibOid::FromAsnOid(const AsnObjectIdentifier& in) {
    if (!in.ids) {
        Clear();
        return;
    }
    Assign(std::min<uint32_t>(in.idLength, MaxLength), in.ids);
}

void CMibOid::RebuildText() {
    text_.clear();
    // Up to 11 characters per sub-identifier (".4294967295"): one allocation per OID.
    text_.reserve(static_cast<size_t>(length_) * 11);
    // Ten characters hold the largest value, 4294967295, so to_chars cannot run out of room. It
    // writes no terminator, hence the append up to end.
    char digits[10];
    for (uint32_t i = 0; i < length_; ++i) {
        text_.push_back('.');
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ids_[i]);
        (void)ec;
        text_.append(digits, end);
    }
}

}  // namespace snmpagent
