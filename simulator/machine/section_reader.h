#pragma once
// Reading one section of the machine file into typed fields. The reader remembers which keys
// it was asked for, so that a misspelt key is reported instead of silently ignored.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

// An offset key as the machine file writes it ("0x00000010"); SectionReader::Offsets reads it.
inline std::string OffsetKey(uint64_t at) { return Hex(at, 8); }

class SectionReader {
public:
    SectionReader(const TextSection& s, std::string& error) : s_(s), error_(error) {}

    template <typename T>
    void Unsigned(const char* key, T& field, uint64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseUnsigned(e->value, max);
            if (!v) return Fail(*e, "expects a number from 0 to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    // From `min` on: a count that cannot be 0, a limit of at least 1.
    template <typename T>
    void Unsigned(const char* key, T& field, uint64_t min, uint64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseUnsigned(e->value, max);
            if (!v || *v < min)
                return Fail(*e, "expects a number from " + std::to_string(min) + " to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    template <typename T>
    void Signed(const char* key, T& field, int64_t min, int64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseSigned(e->value, min, max);
            if (!v) return Fail(*e, "expects a number from " + std::to_string(min) + " to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    void Bool(const char* key, bool& field) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseBool(e->value);
            if (!v) return Fail(*e, "expects yes or no");
            field = *v;
        }
    }

    void Bool(const char* key, std::optional<bool>& field) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseBool(e->value);
            if (!v) return Fail(*e, "expects yes or no");
            field = *v;
        }
    }

    void String(const char* key, std::string& field, size_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseQuoted(e->value);
            if (!v || v->size() > max)
                return Fail(*e, "expects a quoted text of at most " + std::to_string(max) + " characters");
            field = *v;
        }
    }

    void Bytes(const char* key, std::vector<uint8_t>& field, size_t size) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseHexBytes(e->value, size);
            if (!v || v->size() != size) return Fail(*e, "expects " + std::to_string(size) + " bytes in hexadecimal");
            field = *v;
        }
    }

    // A list of numbers ("1 2 3"), or of channel:position pairs ("0:1 1:3").
    void Numbers(const char* key, std::vector<uint8_t>& field, size_t maxCount) {
        if (const TextEntry* e = Take(key)) {
            std::vector<uint8_t> out;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 254);
                if (!v || out.size() >= maxCount)
                    return Fail(*e, "expects up to " + std::to_string(maxCount) + " drive numbers");
                out.push_back(static_cast<uint8_t>(*v));
            }
            field = std::move(out);
        }
    }
    // Exactly N byte values ("1 255 0 255"), each one of `allowed` when that is given.
    template <size_t N>
    void ByteValues(const char* key, std::array<uint8_t, N>& field, const std::vector<uint8_t>& allowed = {}) {
        if (const TextEntry* e = Take(key)) {
            std::string expected = std::to_string(N) + " numbers from 0 to 255";
            if (allowed.size()) {
                expected = std::to_string(N) + " numbers, each of";
                for (uint8_t a : allowed) expected += " " + std::to_string(a);
            }
            std::array<uint8_t, N> out{};
            size_t n = 0;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 0xFF);
                const bool known =
                    v && (!allowed.size() || std::find(allowed.begin(), allowed.end(), *v) != allowed.end());
                if (!known || n >= N) return Fail(*e, "expects " + expected);
                out[n++] = static_cast<uint8_t>(*v);
            }
            if (n != N) return Fail(*e, "expects " + expected);
            field = out;
        }
    }
    // A list of sub-opcodes ("0x5D 0x20023").
    void Codes(const char* key, std::vector<uint32_t>& field, size_t maxCount) {
        if (const TextEntry* e = Take(key)) {
            std::vector<uint32_t> out;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 0xFFFFFFFF);
                if (!v || out.size() >= maxCount)
                    return Fail(*e, "expects up to " + std::to_string(maxCount) + " sub-opcodes");
                out.push_back(static_cast<uint32_t>(*v));
            }
            field = std::move(out);
        }
    }
    void Disks(const char* key, std::vector<DiskRef>& field) {
        if (const TextEntry* e = Take(key)) {
            std::vector<DiskRef> out;
            for (std::string_view w : Words(e->value)) {
                size_t colon = w.find(':');
                auto ch = ParseUnsigned(w.substr(0, colon), MaxChannels - 1);
                auto pos = colon == std::string_view::npos ? std::nullopt
                                                           : ParseUnsigned(w.substr(colon + 1), MaxPositions - 1);
                if (!ch || !pos || out.size() >= 64) return Fail(*e, "expects channel:position pairs");
                out.push_back({static_cast<uint8_t>(*ch), static_cast<uint8_t>(*pos)});
            }
            field = std::move(out);
        }
    }

    // A word from a fixed set; `pick` returns false for a word it does not know.
    void Word(const char* key, const std::function<bool(std::string_view)>& pick, const char* expected) {
        if (const TextEntry* e = Take(key)) {
            if (!pick(e->value)) return Fail(*e, std::string("expects ") + expected);
        }
    }

    // A value of its own form: `read` takes it, or returns what the key expects instead.
    void Value(const char* key, const std::function<std::optional<std::string>(std::string_view)>& read) {
        if (const TextEntry* e = Take(key)) {
            if (auto expected = read(e->value)) Fail(*e, "expects " + *expected);
        }
    }

    // Every key that starts with `prefix` (host_0, host_1, ...); `read` gets the rest of the
    // key and the value and returns false for a key it does not know, or what it expects
    // instead of the value.
    void Family(std::string_view prefix,
                const std::function<std::optional<std::string>(std::string_view, std::string_view, bool&)>& read) {
        for (const TextEntry& e : s_.entries) {
            if (!error_.empty()) return;
            if (e.key.compare(0, prefix.size(), prefix) != 0) continue;
            bool known = true;
            auto expected = read(std::string_view(e.key).substr(prefix.size()), e.value, known);
            if (!known) continue;
            used_.insert(e.key);
            if (expected) Fail(e, "expects " + *expected);
        }
    }

    // Keys that are byte offsets (OffsetKey writes them): every key of the section when
    // `everyKey`, else every key that starts with a digit. The offset lies below `limit` and
    // the value is 1 to `maxBytes` bytes in hexadecimal that end within it. `read` takes the
    // offset and the bytes, or returns what the line expects instead.
    void Offsets(uint64_t limit, size_t maxBytes, bool everyKey,
                 const std::function<std::optional<std::string>(uint32_t, const std::vector<uint8_t>&)>& read) {
        for (const TextEntry& e : s_.entries) {
            if (!error_.empty()) return;
            if (!everyKey && !IsOffsetKey(e.key)) continue;
            used_.insert(e.key);
            auto at = ParseUnsigned(e.key, limit == 0 ? 0 : limit - 1);
            if (!at || limit == 0) {
                error_ = LineError(e.line, "'" + e.key + "' is not an offset below " + Hex(limit));
                return;
            }
            auto bytes = ParseHexBytes(e.value, maxBytes);
            if (!bytes || bytes->empty())
                return Fail(e, "expects 1 to " + std::to_string(maxBytes) + " bytes in hexadecimal");
            if (*at + bytes->size() > limit) return Fail(e, "runs past " + Hex(limit));
            if (auto expected = read(static_cast<uint32_t>(*at), *bytes)) return Fail(e, "expects " + *expected);
        }
    }

    bool Finish() {
        if (!error_.empty()) return false;
        for (const TextEntry& e : s_.entries) {
            if (!used_.count(e.key)) {
                error_ = LineError(e.line, "unknown key '" + e.key + "' in [" + s_.name + "]");
                return false;
            }
        }
        return true;
    }

private:
    static bool IsOffsetKey(const std::string& key) { return !key.empty() && key[0] >= '0' && key[0] <= '9'; }

    const TextEntry* Take(const char* key) {
        if (!error_.empty()) return nullptr;
        used_.insert(key);
        for (const TextEntry& e : s_.entries)
            if (e.key == key) return &e;
        return nullptr;
    }
    void Fail(const TextEntry& e, const std::string& what) {
        error_ = LineError(e.line, "'" + e.key + "' " + what + ", not '" + e.value + "'");
    }

    const TextSection& s_;
    std::string& error_;
    std::set<std::string> used_;
};

}  // namespace sim
