/*
 * Splits received bytes into BER elements and builds such elements for sending. Reading takes two
 * steps: the reader yields a tag and a span into the caller's buffer, then a Decode function turns
 * that span into a number or an OID, so the buffer must outlive the spans. Writing appends to one
 * growing buffer. A constructed element is opened first and gets its length inserted when it is
 * closed, since its size is not known before.
 */
#include "platform/snmp/ber.h"

#include <limits>

namespace platform::snmp {

// Works on a local copy of the position and stores it, with the outputs, only after the last
// check, so a failed read leaves the reader where it was.
bool BerReader::Next(uint8_t& tagOut, ByteSpan& content) {
    size_t pos = pos_;
    if (pos >= data_.size()) return false;
    uint8_t t = data_[pos++];
    if ((t & 0x1F) == 0x1F) return false;  // multi-byte tag numbers never occur in SNMP
    if (pos >= data_.size()) return false;
    uint8_t first = data_[pos++];
    size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        size_t octets = first & 0x7F;
        if (octets == 0 || octets > 4) return false;  // indefinite, or absurdly long
        if (data_.size() - pos < octets) return false;
        for (size_t i = 0; i < octets; ++i) length = (length << 8) | data_[pos++];
    }
    if (length > data_.size() - pos) return false;
    tagOut = t;
    content = data_.subspan(pos, length);
    pos_ = pos + length;
    return true;
}

// On a wrong tag only the position is restored; content already holds the element that was read.
bool BerReader::Expect(uint8_t expected, ByteSpan& content) {
    size_t saved = pos_;
    uint8_t t = 0;
    if (!Next(t, content)) return false;
    if (t != expected) {
        pos_ = saved;
        return false;
    }
    return true;
}

bool DecodeInteger32(ByteSpan content, int32_t& out) {
    if (content.empty() || content.size() > 4) return false;
    // Starting from all ones for a negative number extends the sign: FF gives -1, while 00 80
    // gives 128.
    uint32_t value = (content[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (uint8_t b : content) value = (value << 8) | b;
    out = static_cast<int32_t>(value);
    return true;
}

bool DecodeUnsigned(ByteSpan content, unsigned bits, uint64_t& out) {
    if (content.empty()) return false;
    if (content[0] & 0x80) return false;  // negative
    // Leading zero octets carry nothing; what remains must fit in `bits`.
    size_t i = 0;
    while (i + 1 < content.size() && content[i] == 0) ++i;
    // For 32 bits, 00 FF FF FF FF has its zero skipped and four octets left, which fits; a fifth
    // significant octet is refused.
    if (content.size() - i > bits / 8) return false;
    uint64_t value = 0;
    for (; i < content.size(); ++i) value = (value << 8) | content[i];
    out = value;
    return true;
}

bool DecodeOid(ByteSpan content, Oid& out) {
    out.clear();
    if (content.empty()) return false;
    size_t i = 0;
    bool firstArc = true;
    while (i < content.size()) {
        if (content[i] == 0x80) return false;  // a sub-identifier with a padding octet
        uint64_t value = 0;
        size_t octets = 0;
        // Gathers seven bits per octet while the top bit is set. Five octets hold 35 bits, so
        // value cannot overflow here, and the 32-bit limit is checked afterwards.
        for (;;) {
            if (i >= content.size()) return false;  // last octet still says "more"
            uint8_t b = content[i++];
            value = (value << 7) | (b & 0x7F);
            if (++octets > 5) return false;
            if (!(b & 0x80)) break;
        }
        if (firstArc) {
            // The first octets hold 40 x first + second; the first is 0, 1 or 2.
            uint64_t x = value < 40 ? 0 : value < 80 ? 1 : 2;
            // 2B is 43, giving 1.3; 88 37 is 1079, giving 2.999.
            uint64_t y = value - 40 * x;
            if (y > std::numeric_limits<uint32_t>::max()) return false;
            out.push_back(static_cast<uint32_t>(x));
            out.push_back(static_cast<uint32_t>(y));
            firstArc = false;
        } else {
            if (value > std::numeric_limits<uint32_t>::max()) return false;
            out.push_back(static_cast<uint32_t>(value));
        }
        if (out.size() > MaxOidLength) return false;
    }
    return true;
}

size_t LengthOfLength(size_t length) {
    if (length < 0x80) return 1;
    size_t n = 1;
    while (length) {
        ++n;
        length >>= 8;
    }
    return n;
}

void BerWriter::Length(size_t length) {
    if (length < 0x80) {
        out_.push_back(static_cast<uint8_t>(length));
        return;
    }
    size_t n = LengthOfLength(length) - 1;
    out_.push_back(static_cast<uint8_t>(0x80 | n));
    for (size_t i = n; i-- > 0;) out_.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

size_t BerWriter::Begin(uint8_t tagValue) {
    out_.push_back(tagValue);
    return out_.size();
}

// Elements must be closed innermost first: the insertion shifts everything after mark, so marks of
// enclosing elements stay valid but a later one would not. For 300 content bytes the inserted head
// is 82 01 2C.
void BerWriter::End(size_t mark) {
    size_t length = out_.size() - mark;
    size_t n = LengthOfLength(length);
    uint8_t head[9];
    if (length < 0x80) {
        head[0] = static_cast<uint8_t>(length);
    } else {
        head[0] = static_cast<uint8_t>(0x80 | (n - 1));
        for (size_t i = 1; i < n; ++i) head[i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
    }
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(mark), head, head + n);
}

void BerWriter::Integer(int64_t value, uint8_t tagValue) {
    uint8_t bytes[8];
    size_t n = 8;
    for (size_t i = 0; i < 8; ++i) bytes[7 - i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    size_t start = 0;
    // Minimal two's complement: drop leading octets that only repeat the sign.
    while (start < n - 1 && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80)) ||
                             (bytes[start] == 0xFF && (bytes[start + 1] & 0x80))))
        ++start;
    // 128 keeps 00 80, as 80 alone would read as -128; -1 shrinks to FF. At least one octet is
    // left, so zero goes out as 00.
    out_.push_back(tagValue);
    Length(n - start);
    out_.insert(out_.end(), bytes + start, bytes + n);
}

// The extra leading zero serves values with the top bit set: FFFFFFFF goes out as 00 FF FF FF FF,
// which cannot be taken for a negative number.
void BerWriter::Unsigned(uint8_t tagValue, uint64_t value) {
    uint8_t bytes[9];
    bytes[0] = 0;
    for (size_t i = 0; i < 8; ++i) bytes[8 - i] = static_cast<uint8_t>(value >> (8 * i));
    size_t start = 0;
    while (start < 8 && bytes[start] == 0 && !(bytes[start + 1] & 0x80)) ++start;
    out_.push_back(tagValue);
    Length(9 - start);
    out_.insert(out_.end(), bytes + start, bytes + 9);
}

void BerWriter::Octets(uint8_t tagValue, ByteSpan bytes) {
    out_.push_back(tagValue);
    Length(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void BerWriter::Octets(uint8_t tagValue, std::string_view text) {
    Octets(tagValue, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void BerWriter::Null(uint8_t tagValue) {
    out_.push_back(tagValue);
    out_.push_back(0);
}

bool BerWriter::ObjectId(const Oid& oid) {
    uint64_t x = oid.size() > 0 ? oid[0] : 0;
    uint64_t y = oid.size() > 1 ? oid[1] : 0;
    if (x > 2 || (x < 2 && y >= 40)) return false;
    Bytes content;
    content.reserve(oid.size() * 2 + 2);
    // Seven-bit groups are collected lowest first and sent in reverse, with the top bit on all but
    // the last: 1079 gives 37 and 08, sent as 88 37.
    auto put = [&content](uint64_t v) {
        uint8_t tmp[10];
        size_t n = 0;
        do {
            tmp[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n-- > 0) content.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
    };
    put(40 * x + y);
    for (size_t i = 2; i < oid.size(); ++i) put(oid[i]);
    Octets(tag::ObjectId, ByteSpan(content));
    return true;
}

}  // namespace platform::snmp
