#pragma once
// One table per section of the machine file: each key is spelt once, with the member it fills,
// its bounds and how it is written, and the table drives both the reader and the writer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulator/machine/section_reader.h"
#include "simulator/text_fields.h"

namespace sim {

template <class R>
struct KeyField {
    const char* key;
    std::function<void(SectionReader&, const char*, R&)> read;
    // The value as written; nullopt where the key is left out.
    std::function<std::optional<std::string>(const R&)> write;
};

template <class R>
using KeyTable = std::vector<KeyField<R>>;

// How a number is written, and whether a key is written always or only where its value is
// not the one a new record has.
enum class Digits { Decimal, Hex };
enum class Written { Always, Changed };

template <class R>
const R& NewRecord() {
    static const R record{};
    return record;
}

template <class R, class T>
bool Left(const R& r, T R::*member, Written written) {
    return written == Written::Changed && r.*member == NewRecord<R>().*member;
}

template <class R, class T>
KeyField<R> NumberKey(const char* key, T R::*member, uint64_t max, Digits digits, int width = 0,
                      Written written = Written::Always) {
    return {key, [member, max](SectionReader& r, const char* k, R& rec) { r.Unsigned(k, rec.*member, max); },
            [member, digits, width, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                return digits == Digits::Hex ? Hex(rec.*member, width) : std::to_string(rec.*member);
            }};
}

// A number from `min` on (a count that cannot be 0), written in decimal.
template <class R, class T>
KeyField<R> CountKey(const char* key, T R::*member, uint64_t min, uint64_t max, Written written = Written::Always) {
    return {key, [member, min, max](SectionReader& r, const char* k, R& rec) { r.Unsigned(k, rec.*member, min, max); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                return std::to_string(rec.*member);
            }};
}

template <class R, class T>
KeyField<R> SignedKey(const char* key, T R::*member, int64_t min, int64_t max, Written written = Written::Always) {
    return {key, [member, min, max](SectionReader& r, const char* k, R& rec) { r.Signed(k, rec.*member, min, max); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                return std::to_string(rec.*member);
            }};
}

// A value of its own form: `read` fills the record or returns what the key expects
// instead; `write` gives the value as written, nullopt where the key is left out.
template <class R>
KeyField<R> FormKey(const char* key, std::function<std::optional<std::string>(std::string_view, R&)> read,
                    std::function<std::optional<std::string>(const R&)> write) {
    return {key,
            [read](SectionReader& r, const char* k, R& rec) {
                r.Value(k, [&](std::string_view v) { return read(v, rec); });
            },
            std::move(write)};
}

template <class R>
KeyField<R> YesNoKey(const char* key, bool R::*member, Written written = Written::Always) {
    return {key, [member](SectionReader& r, const char* k, R& rec) { r.Bool(k, rec.*member); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                return std::string(rec.*member ? "yes" : "no");
            }};
}

// A flag written as 1, only where it is set; read as 0 or 1.
template <class R>
KeyField<R> OneKey(const char* key, bool R::*member) {
    return FormKey<R>(
        key,
        [member](std::string_view v, R& rec) -> std::optional<std::string> {
            auto n = ParseUnsigned(v, 1);
            if (!n) return "0 or 1";
            rec.*member = *n != 0;
            return std::nullopt;
        },
        [member](const R& rec) -> std::optional<std::string> {
            if (!(rec.*member)) return std::nullopt;
            return "1";
        });
}

// Written only where it is set.
template <class R>
KeyField<R> YesNoKey(const char* key, std::optional<bool> R::*member) {
    return {key, [member](SectionReader& r, const char* k, R& rec) { r.Bool(k, rec.*member); },
            [member](const R& rec) -> std::optional<std::string> {
                if (!(rec.*member)) return std::nullopt;
                return std::string(*(rec.*member) ? "yes" : "no");
            }};
}

template <class R>
KeyField<R> TextKey(const char* key, std::string R::*member, size_t max, Written written = Written::Always) {
    return {key, [member, max](SectionReader& r, const char* k, R& rec) { r.String(k, rec.*member, max); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                return Quote(rec.*member);
            }};
}

// Exactly `size` bytes in hexadecimal; written only where there are any.
template <class R>
KeyField<R> HexBytesKey(const char* key, std::vector<uint8_t> R::*member, size_t size) {
    return {key, [member, size](SectionReader& r, const char* k, R& rec) { r.Bytes(k, rec.*member, size); },
            [member](const R& rec) -> std::optional<std::string> {
                if ((rec.*member).empty()) return std::nullopt;
                return HexBytes(rec.*member);
            }};
}

// N byte values ("1 255 0 255"), each one of `allowed` where that is given.
template <class R, size_t N>
KeyField<R> ByteValuesKey(const char* key, std::array<uint8_t, N> R::*member, std::vector<uint8_t> allowed = {},
                          Written written = Written::Always) {
    return {key, [member, allowed](SectionReader& r, const char* k, R& rec) { r.ByteValues(k, rec.*member, allowed); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                std::string t;
                for (uint8_t v : rec.*member) t += (t.empty() ? "" : " ") + std::to_string(v);
                return t;
            }};
}

// Drive numbers ("1 2 3"), at most `maxCount`.
template <class R>
KeyField<R> DriveNumbersKey(const char* key, std::vector<uint8_t> R::*member, size_t maxCount,
                            Written written = Written::Always) {
    return {key, [member, maxCount](SectionReader& r, const char* k, R& rec) { r.Numbers(k, rec.*member, maxCount); },
            [member, written](const R& rec) -> std::optional<std::string> {
                if (Left(rec, member, written)) return std::nullopt;
                std::string t;
                for (uint8_t n : rec.*member) t += (t.empty() ? "" : " ") + std::to_string(n);
                return t;
            }};
}

// Sub-opcodes in hexadecimal, at most `maxCount`; written only where there are any.
template <class R>
KeyField<R> CodesKey(const char* key, std::vector<uint32_t> R::*member, size_t maxCount) {
    return {key, [member, maxCount](SectionReader& r, const char* k, R& rec) { r.Codes(k, rec.*member, maxCount); },
            [member](const R& rec) -> std::optional<std::string> {
                if ((rec.*member).empty()) return std::nullopt;
                std::string t;
                for (uint32_t code : rec.*member) t += (t.empty() ? "" : " ") + Hex(code);
                return t;
            }};
}

// Channel:position pairs ("0:1 1:3").
template <class R>
KeyField<R> DisksKey(const char* key, std::vector<DiskRef> R::*member) {
    return {key, [member](SectionReader& r, const char* k, R& rec) { r.Disks(k, rec.*member); },
            [member](const R& rec) -> std::optional<std::string> {
                std::string t;
                for (DiskRef d : rec.*member)
                    t += (t.empty() ? "" : " ") + std::to_string(d.channel) + ":" + std::to_string(d.position);
                return t;
            }};
}

// A word from a fixed set, naming an enumerator.
template <class R, class E>
KeyField<R> WordKey(const char* key, E R::*member, std::vector<std::pair<E, const char*>> words, const char* expected) {
    return {key,
            [member, words, expected](SectionReader& r, const char* k, R& rec) {
                r.Word(
                    k,
                    [&](std::string_view v) {
                        for (const auto& [value, word] : words)
                            if (v == word) return rec.*member = value, true;
                        return false;
                    },
                    expected);
            },
            [member, words](const R& rec) -> std::optional<std::string> {
                for (const auto& [value, word] : words)
                    if (rec.*member == value) return std::string(word);
                return std::string(words.front().second);
            }};
}

// A key whose field is only written while `when` holds for the record.
template <class R>
KeyField<R> WrittenWhen(bool (*when)(const R&), KeyField<R> field) {
    auto write = std::move(field.write);
    field.write = [when, write](const R& rec) { return when(rec) ? write(rec) : std::nullopt; };
    return field;
}

template <class R>
void ReadKeys(const KeyTable<R>& table, SectionReader& r, R& rec) {
    for (const KeyField<R>& f : table) f.read(r, f.key, rec);
}

// The section gives the key: for keys a section needs.
inline bool Gives(const TextSection& s, std::string_view key) {
    for (const TextEntry& e : s.entries)
        if (e.key == key) return true;
    return false;
}

// Reads a whole section into `rec`: its keys, then no key the table does not know.
template <class R>
bool ReadKeySection(const KeyTable<R>& table, const TextSection& s, R& rec, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(table, r, rec);
    return r.Finish();
}

// "key = value" lines of the record's keys, in table order.
template <class R>
std::string WriteKeys(const KeyTable<R>& table, const R& rec) {
    std::string t;
    for (const KeyField<R>& f : table)
        if (const std::optional<std::string> value = f.write(rec)) t += std::string(f.key) + " = " + *value + "\n";
    return t;
}

// "\n[header]\n" and the record's keys: a section as the machine file lays it out.
template <class R>
std::string WriteKeySection(const std::string& header, const KeyTable<R>& table, const R& rec) {
    return "\n[" + header + "]\n" + WriteKeys(table, rec);
}

}  // namespace sim
