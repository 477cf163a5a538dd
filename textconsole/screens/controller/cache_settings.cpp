// Advanced Cache Settings: the 19 values of the cache parameter record, edited in a menu,
// reset to the defaults with F4 and written on Esc after the question.

#include <array>
#include <limits>

#include "platform/console/key_codes.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_prompt.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

// Copies the controller's cache settings record into a flat array of 32-bit values, lets a menu
// edit them one line at a time and stores them back. The index of a value is also its menu line
// and its entry in kPlaces and kCacheLines, so these must keep one order. The read on entry uses
// set 0, while reset, write and apply use set 1. Edits stay in the array until the user leaves and
// confirms, but the keys for the defaults call the controller at once.
constexpr int32_t kReadSet = 0;
constexpr int32_t kWorkSet = 1;
constexpr uint32_t kMicroseconds = 1000000;
constexpr size_t kFlagCount = 4;
constexpr size_t kFieldLength = 20;

// Where each value lives in the record, in the order of the lines: bytes for the four flags,
// words for the rest.
constexpr std::array<size_t, kCacheValueCount> kPlaces = [] {
    using R = model::CacheSettingsRecord;
    // Byte or word access is picked by index alone, so a flag must stay among the first four
    // entries. Moving an entry here means moving its line in kCacheLines as well.
    return std::array<size_t, kCacheValueCount>{R::kEventHitAt,
                                                R::kReadAheadAt,
                                                R::kAddFlushProcsAt,
                                                R::kUseXorEngineAt,
                                                R::kNumSetsAt,
                                                R::kBlockSizeAt,
                                                R::kParityFractionAt,
                                                R::kMaxReadAheadProcsAt,
                                                R::kMinReadAheadDepthAt,
                                                R::kMaxReadAheadDepthAt,
                                                R::kReadAheadFactorAt,
                                                R::kMaxNumBlocksAt,
                                                R::kFlushStartRateAt,
                                                R::kMaxTimeFlushStoppedAt,
                                                R::kMaxAgeDirtyBufferAt,
                                                R::kMinPercentDirtyAt,
                                                R::kFlushStrategy1ThresholdAt,
                                                R::kFlushStrategy2LengthAt,
                                                R::kFlushStrategy2CountAt};
}();
// The values the record keeps in microseconds and the lines show in seconds.
constexpr bool InMicroseconds(size_t line) {
    return kPlaces[line] == model::CacheSettingsRecord::kMaxTimeFlushStoppedAt ||
           kPlaces[line] == model::CacheSettingsRecord::kMaxAgeDirtyBufferAt;
}

struct CacheLine {
    const char* text;
    const char* name;
    const char* range;
};
const CacheLine kCacheLines[kCacheValueCount] = {
    {"1.Flags      &DO_EVENT_HIT ....... (%s)", "DO_EVENT_HIT", ""},
    {"             &READ_AHEAD ......... (%s)", "READ_AHEAD", ""},
    {"             &ADD_FLUSH_PROCS .... (%s)", "ADD_FLUSH_PROCS", ""},
    {"             &USE_XOR_ENGINE ..... (%s)", "USE_XOR_ENGINE", ""},
    {"2.Cache      &NUM_SETS ........... (%d)", "NUM_SETS", "(2,4,8,16): "},
    {"             &BLOCK_SIZE ......... (%d)", "BLOCK_SIZE", "(2,4,8,16,32): "},
    {"             &PARITY_FRACTION .... (%d)", "PARITY_FRACTION", "(2,3,..,102): "},
    {"3.Read Ahead &MAX_RD_AHD_PROCS ... (%d)", "MAX_RD_AHD_PROCS", "(1,2,..,20): "},
    {"             M&IN_RD_AHD_DEPTH ... (%d)", "MIN_RD_AHD_DEPTH", "(32,64,..,512): "},
    {"             MA&X_RD_AHD_DEPTH ... (%d)", "MAX_RD_AHD_DEPTH", "(32,64,..,8192): "},
    {"             RD_A&HD_FTR ......... (%d)", "RD_AHD_FTR", "(1,2,..,20): "},
    {"4.Write Back MAX_NUM_B&LOCKS ..... (%d)", "MAX_NUM_BLOCKS", "(1,2,..,128): "},
    {"             &FLUSH_START_RATE ... (%d)", "FLUSH_START_RATE", "(1,2,..,20): "},
    {"             MAX_&TIME_F_STOPPED . (%d)", "MAX_TIME_F_STOPPED", "(1,2,..,20): "},
    {"             MAX_A&GE_DIRTY_BUF .. (%d)", "MAX_AGE_DIRTY_BUF", "(1,2,..,1200): "},
    {"             MIN_P&ERCENT_DIRTY .. (%d)", "MIN_PERCENT_DIRTY", "(0,1,..,100): "},
    {"             FSTRAT1_THRESH&OLD .. (%d)", "FSTRAT1_THRESHOLD", "(1,2,..,20): "},
    {"             F&STRAT2_TX_LENGTH .. (%d)", "FSTRAT2_TX_LENGTH", "(1,2,..,20): "},
    {"             FSTRAT2_D&CNT ....... (%d)", "FSTRAT2_DCNT", "(1,2,3,..,32): "},
};

const std::array<DialogItem, kCacheValueCount> kItems = [] {
    std::array<DialogItem, kCacheValueCount> items{};
    // The id is the line index, so the number the menu returns can index the values directly.
    for (size_t i = 0; i < kCacheValueCount; ++i) items[i] = {kCacheLines[i].text, static_cast<int>(i)};
    return items;
}();
const MenuTemplate kMenu{25, 3, 0, " Advanced Cache Settings ", nullptr, kItems};

bool Defaults(model::CController& c, CacheValues& values) {
    model::CacheSettingsRecord record;
    const bool ok = Busy([&] {
        // The chain stops at the first failure. Reading back comes last so that the screen shows
        // what the controller holds after the reset. Answering no to the later question does not
        // undo these calls.
        return c.ResetCacheSettings(kWorkSet) && c.ApplyCacheSettings(kWorkSet) &&
               c.ReadCacheSettings(kWorkSet, record);
    });
    if (!ok) {
        ErrorBox(c.status);
        return false;
    }
    // Reached after success alone, so a failure leaves the caller's values as they were.
    CacheRecordToValues(record, values);
    return true;
}

void Write(model::CController& c, const CacheValues& values, model::CacheSettingsRecord record) {
    // The record is a by-value copy of the one read on entry. The 19 places are overwritten here,
    // and the rest goes back as it was read.
    CacheValuesToRecord(values, record);
    if (!Busy([&] { return c.WriteCacheSettings(kWorkSet, record) && c.ApplyCacheSettings(kWorkSet); }))
        ErrorBox(c.status);
}

// Lines 0-3 switch a flag, the others ask for a number; true when the value changed.
bool EditLine(size_t line, CacheValues& values) {
    if (line < kFlagCount) {
        // A flag byte other than 0 counts as on, so a stored 5 is passed to the menu as 1.
        int v = values[line] != 0;
        if (!RunSimpleMenu(kOffOnMenu, v)) return false;
        values[line] = static_cast<uint32_t>(v);
        return true;
    }
    const int64_t v = AskCacheValue(line, values[line]);
    // The sign is tested before the cast: -1 from a cancelled prompt would turn into 4294967295
    // and look like a new value. Zero is a valid answer.
    if (v < 0 || static_cast<uint32_t>(v) == values[line]) return false;
    values[line] = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

void CacheRecordToValues(const model::CacheSettingsRecord& record, CacheValues& values) {
    for (size_t i = 0; i < kCacheValueCount; ++i) {
        uint32_t v = i < kFlagCount ? record.U8(kPlaces[i]) : record.U32(kPlaces[i]);
        // Integer division drops the fraction: 1500000 is shown as 1 and would go back as 1000000.
        if (InMicroseconds(i)) v /= kMicroseconds;
        values[i] = v;
    }
}

void CacheValuesToRecord(const CacheValues& values, model::CacheSettingsRecord& record) {
    for (size_t i = 0; i < kCacheValueCount; ++i) {
        if (i < kFlagCount) {
            record.SetU8(kPlaces[i], static_cast<uint8_t>(values[i]));
            continue;
        }
        uint32_t v = values[i];
        // This does not wrap for values from ParseCacheValue, which end at 4294 seconds, nor for
        // those from CacheRecordToValues, which were divided by the same factor.
        if (InMicroseconds(i)) v *= kMicroseconds;
        record.SetU32(kPlaces[i], v);
    }
}

std::optional<uint32_t> ParseCacheValue(std::string_view text, size_t index) {
    if (index < kFlagCount || index >= kCacheValueCount) return std::nullopt;
    const bool seconds = InMicroseconds(index);
    // Nine digits always fit the record's word; seconds must still fit once in microseconds.
    const long high = seconds ? static_cast<long>(std::numeric_limits<uint32_t>::max() / kMicroseconds) : 999999999L;
    // For seconds the limit is 4294967295 / 1000000 = 4294. That gives 4294000000, which still
    // fits, while 4295 would overflow 32 bits.
    auto v = ParseBoundedNumber(text, 0, high);
    if (!v) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

// The result is wider than the value, so -1, for a cancelled prompt or an index outside 4 to 18,
// cannot clash with a number typed.
int64_t AskCacheValue(size_t index, uint32_t current) {
    if (index < kFlagCount || index >= kCacheValueCount) return -1;
    const std::string prompt = std::string("New value ") + kCacheLines[index].range;
    // Lives outside the loop, so text that does not parse is offered again for correction.
    std::string text = std::to_string(current);
    for (;;) {
        CConPrompt box(PromptTemplate{1, 11, 0, prompt.c_str(), static_cast<int>(kFieldLength)});
        if (!OpenAndRead(box, kCacheLines[index].name, text)) return -1;
        if (auto v = ParseCacheValue(text, index)) return *v;
    }
}

bool AdvancedCacheSettings(model::CController& c) {
    model::CacheSettingsRecord record;
    if (!Busy([&] { return c.ReadCacheSettings(kReadSet, record); })) {
        ErrorBox(c.status);
        return true;
    }
    CacheValues values{};
    CacheRecordToValues(record, values);
    static constexpr std::array<int, 2> kKeys = {twin::KEY_F2, twin::KEY_F4};
    bool changed = false;
    int selected = 0;
    for (;;) {
        // Built anew on each pass so that the lines show the current values.
        CConMenu menu(kMenu, true);
        for (size_t i = 0; i < kCacheValueCount; ++i) {
            if (i < kFlagCount) menu.SetItemText(static_cast<int>(i), kOffOnItems[values[i] != 0].text);
            else menu.SetItemText(static_cast<int>(i), static_cast<long>(values[i]));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(menu, {nullptr, GetMessageText("M1025")}, selected, kKeys);
        // Without a result the screen ends before the question, and pending edits are dropped.
        if (!opened) return true;
        const DialogResult r = *opened;
        // Both keys in kKeys bring back the defaults. If that fails the screen ends, and edits not
        // yet written are lost.
        if (r.ByKey()) {
            if (!Defaults(c, values)) return true;
            changed = true;
            continue;
        }
        if (r.value < 0) break;
        selected = r.value;
        // EditLine stands left of the || on purpose: with changed first, no line could be edited
        // after the first change.
        changed = EditLine(static_cast<size_t>(selected), values) || changed;
    }
    if (changed && Ask("M3001")) Write(c, values, record);
    return true;
}

}  // namespace textconsole::screens
