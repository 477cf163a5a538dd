/*
 * Reads and writes a controller's FlashStore as machine-file sections. The [flash] section carries
 * the scalar state through a key table; the others carry bytes as lines of an offset and
 * hexadecimal data. It has to be read first, because its sizes bound the offsets the later
 * sections may use, and the writer puts it first for that reason. Sparse contents go into maps by
 * address, while the second store and held sections are vectors that start out erased. The same
 * file also makes the one-line summary of a store.
 */
#include "simulator/machine/flash_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

constexpr int32_t kMaxHandle = 0x7FFFFFFF;

// The controller a flash section names, by its first word.
Controller* Owner(const TextSection& s, Machine& m, size_t args, std::string& error) {
    // The count is checked before any argument is used, so ReadHeld can rely on its second
    // argument being there.
    if (s.args.size() != args) {
        error = LineError(s.line, "[" + s.name + "] takes " + std::to_string(args) + " number" + (args > 1 ? "s" : ""));
        return nullptr;
    }
    auto n = ParseUnsigned(s.args[0], 0xFFFF);
    Controller* c = n ? m.Find(static_cast<int>(*n)) : nullptr;
    if (!c) error = LineError(s.line, "[" + s.name + "] names no controller described before it");
    return c;
}

using D = Digits;
using W = Written;

const KeyTable<FlashStore>& FlashStateKeys() {
    static const KeyTable<FlashStore> keys = {
        FormKey<FlashStore>(
            "handle",
            [](std::string_view v, FlashStore& f) -> std::optional<std::string> {
                auto n = ParseUnsigned(v, kMaxHandle);
                // Handle 0 is refused; a store with no open access leaves the key out instead.
                if (!n || *n == 0) return "a handle from 1 to " + std::to_string(kMaxHandle);
                f.handle = static_cast<int32_t>(*n);
                return std::nullopt;
            },
            [](const FlashStore& f) -> std::optional<std::string> {
                if (!f.handle) return std::nullopt;
                return std::to_string(*f.handle);
            }),
        CountKey("next_handle", &FlashStore::nextHandle, 1, kMaxHandle, W::Changed),
        FormKey<FlashStore>(
            "areas_open",
            [](std::string_view v, FlashStore& f) -> std::optional<std::string> {
                // Each word opens one area, so the order does not matter and a repeated number
                // changes nothing: "2 1" opens both areas.
                for (std::string_view w : Words(v)) {
                    auto area = ParseUnsigned(w, 2);
                    if (!area || *area == 0) return "areas 1 and 2";
                    f.areaOpen[*area] = true;
                }
                return std::nullopt;
            },
            [](const FlashStore& f) -> std::optional<std::string> {
                if (!f.areaOpen[1] && !f.areaOpen[2]) return std::nullopt;
                return std::string(f.areaOpen[1] ? "1" : "") + (f.areaOpen[1] && f.areaOpen[2] ? " " : "") +
                       (f.areaOpen[2] ? "2" : "");
            }),
        CountKey("programmed", &FlashStore::programmed, 0, 0xFFFFFFFF, W::Changed),
        OneKey("access_programmed", &FlashStore::accessProgrammed),
        CountKey("board_row", &FlashStore::boardRow, 0, 0xFF, W::Changed),
        NumberKey("main_size", &FlashStore::mainSize, FlashStore::kFlashLimit, D::Hex, 0, W::Changed),
        NumberKey("main_base", &FlashStore::mainBase, FlashStore::kFlashLimit - 1, D::Hex, 0, W::Changed),
        NumberKey("second_store", &FlashStore::secondStoreWord, 0xFFFFFFFF, D::Hex, 0, W::Changed),
        NumberKey("second_base", &FlashStore::secondBase, FlashStore::kFlashLimit - 1, D::Hex, 0, W::Changed),
        CountKey("extension_kb", &FlashStore::extensionKb, 0, FlashStore::kFlashLimit >> 10, W::Changed),
        CountKey("fail_write_in", &FlashStore::failWriteIn, 0, 0xFFFFFFFF, W::Changed),
        NumberKey("fail_status", &FlashStore::failStatus, 0xFFFF, D::Hex, 4, W::Changed),
        CountKey("bad_sum_read_in", &FlashStore::badSumReadIn, 0, 0xFFFFFFFF, W::Changed),
        FormKey<FlashStore>(
            "second_size",
            [](std::string_view v, FlashStore& f) -> std::optional<std::string> {
                auto n = ParseUnsigned(v, FlashStore::kSecondStoreLimit);
                if (!n) return "a number from 0 to " + std::to_string(FlashStore::kSecondStoreLimit);
                // Sets the second store's length and erases it. The [flash_second] lines read
                // later only fill this length and cannot extend it, so without this key the store
                // stays empty and has no room for them.
                f.secondStore.assign(static_cast<size_t>(*n), 0xFF);
                return std::nullopt;
            },
            [](const FlashStore& f) -> std::optional<std::string> {
                if (f.secondStore.empty()) return std::nullopt;
                return std::to_string(f.secondStore.size());
            }),
    };
    return keys;
}

bool ReadState(const TextSection& s, Controller& c, std::string& error) {
    FlashStore& f = c.flash;
    // The checks below wait until all keys are read, since each one combines two keys that may
    // come in either order. An area may end exactly at the limit of 0x4000000: second_base
    // 0x3F00000 with extension_kb 1024 passes, while 1025 KB is refused.
    if (!ReadKeySection(FlashStateKeys(), s, f, error)) return false;
    // The areas lie in the flash.
    if (uint64_t{f.mainBase} + f.mainSize > FlashStore::kFlashLimit ||
        uint64_t{f.secondBase} + (uint64_t{f.extensionKb} << 10) > FlashStore::kFlashLimit) {
        error =
            LineError(s.line, "[flash] areas must lie within the flash (" + Hex(FlashStore::kFlashLimit) + " bytes)");
        return false;
    }
    // A handle the next access would hand out again would let two accesses share one.
    if (f.handle && f.nextHandle <= *f.handle) {
        error = LineError(s.line, "[flash] next_handle must lie above the open handle");
        return false;
    }
    return true;
}

// Lines of written flash bytes ([flash_bytes], offsets below the flash's end) or of the
// loaded image ([flash_loaded], offsets below the main area's size); the two together hold
// at most what the store does.
bool ReadBytes(const TextSection& s, FlashStore& f, std::map<uint32_t, uint8_t>& out, uint64_t limit,
               std::string& error) {
    // Bytes go into the store's map line by line, so repeated sections of the same name add up,
    // and a byte given in an earlier section still counts as a duplicate. For example, 16 bytes at
    // 0x100 and a later line at 0x108 collide at 0x108.
    SectionReader r(s, error);
    r.Offsets(limit, FlashLineBytes, true,
              [&](uint32_t at, const std::vector<uint8_t>& b) -> std::optional<std::string> {
                  // Asked before the line's bytes go in, and it counts both maps, so the shared
                  // limit holds whichever of the two sections comes first.
                  if (!f.RoomFor(b.size()))
                      return "at most " + std::to_string(FlashStore::kStoredLimit) + " flash and loaded bytes in all";
                  for (size_t i = 0; i < b.size(); ++i)
                      if (!out.emplace(at + static_cast<uint32_t>(i), b[i]).second) return "bytes not given twice";
                  return std::nullopt;
              });
    return r.Finish();
}

// Lines of a byte vector (the second store, a held section). Every byte starts erased and
// the writer leaves erased bytes out, so a byte that is no longer erased was given before.
void ReadVectorLines(SectionReader& r, std::vector<uint8_t>& out) {
    // The vector's present size is the limit for offsets, so the caller must give it its final
    // length, filled with 0xFF, before calling.
    r.Offsets(out.size(), FlashLineBytes, false,
              [&](uint32_t at, const std::vector<uint8_t>& b) -> std::optional<std::string> {
                  for (size_t i = 0; i < b.size(); ++i) {
                      if (out[at + i] != 0xFF) return "bytes not given twice";
                      out[at + i] = b[i];
                  }
                  return std::nullopt;
              });
}

// A held section's keys besides its byte lines.
struct HeldSection {
    // Carries the size through the key table in both directions; the bytes themselves travel as
    // offset lines. It stays 0 when no size is given.
    size_t size = 0;
};

const KeyTable<HeldSection>& HeldKeys() {
    static const KeyTable<HeldSection> keys = {CountKey("size", &HeldSection::size, 1, MaxHeldSectionBytes)};
    return keys;
}

// The order matters here: the size key is read first, the vector is made with that length, and
// only then can the offset lines be checked against it. The section joins the held map at the very
// end, so a failed read leaves no partial section behind.
bool ReadHeld(const TextSection& s, FlashStore& f, std::string& error) {
    auto id = ParseUnsigned(s.args[1], 0xFF);
    if (!id) {
        error = LineError(s.line, "[flash_held] needs a section id from 0 to 255");
        return false;
    }
    if (f.held.count(static_cast<uint32_t>(*id))) {
        error = LineError(s.line, "section " + std::to_string(*id) + " is held twice");
        return false;
    }
    SectionReader r(s, error);
    HeldSection held;
    ReadKeys(HeldKeys(), r, held);
    if (!error.empty()) return false;
    if (!Gives(s, "size")) {
        error = LineError(s.line, "[flash_held] needs a size");
        return false;
    }
    // Filled with 0xFF both because unnamed bytes are erased and because ReadVectorLines takes any
    // other value as a byte already given.
    std::vector<uint8_t> bytes(held.size, 0xFF);
    ReadVectorLines(r, bytes);
    if (!r.Finish()) return false;
    f.held.emplace(static_cast<uint32_t>(*id), std::move(bytes));
    return true;
}

// Repeated sections fill the same vector, whose length comes from second_size in the [flash]
// section.
bool ReadSecond(const TextSection& s, FlashStore& f, std::string& error) {
    SectionReader r(s, error);
    ReadVectorLines(r, f.secondStore);
    return r.Finish();
}

// Writes `bytes` by offset as lines of at most FlashLineBytes consecutive bytes, under a new
// section `head` every MaxKeysPerSection lines (no heads when it is empty); `skipErased`
// leaves erased bytes out.
template <typename Bytes>
void WriteLines(std::string& t, const std::string& head, const Bytes& bytes, bool skipErased) {
    // Starting at the maximum makes the first flush write a head, while empty input never flushes
    // a run and so writes no head. With an empty `head` the caller has already written the
    // section's head and the lines just follow it.
    size_t lines = head.empty() ? 0 : MaxKeysPerSection;
    std::vector<uint8_t> run;
    uint64_t runAt = 0;
    auto flush = [&] {
        if (run.empty()) return;
        if (!head.empty() && lines == MaxKeysPerSection) {
            t += "\n" + head + "\n";
            lines = 0;
        }
        t += OffsetKey(runAt) + " = " + HexBytes(run) + "\n";
        ++lines;
        run.clear();
    };
    for (const auto& [at, b] : bytes) {
        if (skipErased && b == 0xFF) continue;
        // A line ends at a gap in the offsets or at FlashLineBytes. Bytes 0 to 69 make a line of
        // 64 at 0 and one of 6 at 64; with offset 3 skipped as erased, bytes 0 to 9 make a line of
        // 3 at 0 and one of 6 at 4. This needs ascending offsets, which the maps and Indexed both
        // give.
        if (run.empty() || runAt + run.size() != at || run.size() == FlashLineBytes) {
            flush();
            runAt = at;
        }
        run.push_back(b);
    }
    // The last run has no following byte to end it, so it is written here.
    flush();
}

// A byte vector as (offset, byte) pairs for WriteLines.
std::vector<std::pair<uint64_t, uint8_t>> Indexed(const std::vector<uint8_t>& v) {
    std::vector<std::pair<uint64_t, uint8_t>> out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) out.emplace_back(i, v[i]);
    return out;
}

}  // namespace

bool IsFlashSection(std::string_view name) {
    return name == "flash" || name == "flash_bytes" || name == "flash_loaded" || name == "flash_held" ||
           name == "flash_second";
}

bool ReadFlashSection(const TextSection& s, Machine& m, std::string& error) {
    const size_t args = s.name == "flash_held" ? 2 : 1;
    Controller* c = Owner(s, m, args, error);
    if (!c) return false;
    if (s.name == "flash") {
        // A late [flash] would break what is already there: second_size erases the second store
        // again, and a new main_size would not have been applied to [flash_loaded] offsets already
        // accepted.
        if (!c->flash.Fresh()) {
            error = LineError(s.line, "[flash] must come once, before the other flash sections of its controller");
            return false;
        }
        return ReadState(s, *c, error);
    }
    if (s.name == "flash_bytes") return ReadBytes(s, c->flash, c->flash.bytes, FlashStore::kFlashLimit, error);
    if (s.name == "flash_loaded") return ReadBytes(s, c->flash, c->flash.loaded, c->flash.mainSize, error);
    if (s.name == "flash_held") return ReadHeld(s, c->flash, error);
    // The remaining name is taken as flash_second, so callers test the name with IsFlashSection
    // first.
    return ReadSecond(s, c->flash, error);
}

std::string WriteFlashStore(int controller, const FlashStore& f) {
    if (f.Fresh()) return "";
    const std::string n = std::to_string(controller);
    std::string t = WriteKeySection("flash " + n, FlashStateKeys(), f);
    // Written bytes keep their 0xFF too: a byte written as erased is still a written byte.
    WriteLines(t, "[flash_bytes " + n + "]", f.bytes, false);
    WriteLines(t, "[flash_loaded " + n + "]", f.loaded, false);
    for (const auto& [id, bytes] : f.held) {
        // Writes the head and size itself, which is why the byte lines that follow are given an
        // empty head.
        t += WriteKeySection("flash_held " + n + " " + std::to_string(id), HeldKeys(), HeldSection{bytes.size()});
        // One section holds a whole held section (MaxHeldSectionBytes / FlashLineBytes lines).
        WriteLines(t, "", Indexed(bytes), true);
    }
    // A second store that is erased throughout gives no lines here; its length survives through
    // second_size.
    WriteLines(t, "[flash_second " + n + "]", Indexed(f.secondStore), true);
    return t;
}

std::string FlashSummary(const FlashStore& f) {
    // Cannot wrap within kStoredLimit: 1048576 bytes of 0xFF add up to 0x0FF00000.
    uint32_t sum = 0;
    for (const auto& [at, b] : f.bytes) sum += b;
    std::string ids;
    // Ids come out ascending from the map and separated by spaces, so sections 3 and 7 read "holds
    // section 3 7".
    for (const auto& [id, bytes] : f.held) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    std::string s = "flash  " + std::to_string(f.bytes.size()) + " bytes written (byte sum " + Hex(sum, 8) + ")";
    if (!f.secondStore.empty()) s += ", second store " + std::to_string(f.secondStore.size()) + " bytes";
    if (!ids.empty()) s += ", holds section " + ids;
    if (!f.loaded.empty()) s += ", image of " + std::to_string(f.loaded.size()) + " bytes loaded";
    if (f.programmed) s += ", programmed " + std::to_string(f.programmed) + " times";
    s += f.handle ? ", access open (handle " + std::to_string(*f.handle) + ")" : ", access closed";
    return s;
}

}  // namespace sim
