#pragma once
// Static descriptions of the dialogs of the text console. Screens keep them as constants and
// build dialog objects from them; nothing here is changed at run time.

#include <cstdint>
#include <initializer_list>
#include <span>

namespace textconsole {

// One menu or settings item. An id of -1 with a text beginning with 196 is a separator line
// whose caption follows the mark. Texts may hold '&' hot-key markers and placeholders.
struct DialogItem {
    const char* text;
    int id;
};

struct MenuTemplate {
    int x = 0;
    int y = 0;
    int scheme = 0;
    const char* title = nullptr;  // on the top frame
    const char* hint = nullptr;   // on the bottom frame
    std::span<const DialogItem> items;
};

struct ListTemplate {
    int x = 0;
    int y = 0;
    int scheme = 0;
    int headerCount = 1;
    int lineWidth = 0;
    int visibleRows = -1;  // -1: one per row
    const char* title = nullptr;
    const char* hint = nullptr;
    const char* header = nullptr;
    // Row i uses format i; rows beyond the last use the last.
    std::span<const char* const> rowFormats;
};

struct SettingsListTemplate {
    int x = 0;
    int y = 0;
    int scheme = 0;
    int lineWidth = 0;
    int visibleLines = -1;  // -1: all group lines
    int groupSize = 1;
    int fixedCount = 0;
    const char* title = nullptr;
    const char* hint = nullptr;
    // The fixed items (their ids are the results), then the line templates of the groups.
    std::span<const DialogItem> items;
};

struct ProgressTemplate {
    int x = 0;
    int y = 0;
    int scheme = 0;
    int barWidth = 50;
    const char* title = nullptr;
    const char* bottomText = nullptr;
};

struct PromptTemplate {
    int x = 0;
    int y = 0;
    int scheme = 0;
    const char* prompt = nullptr;
    int fieldLength = 0;
};

// The one progress template of the program.
inline constexpr ProgressTemplate kProgressInformationTemplate{
    15, 8, 0, 50, " Progress Information ", " Press ESC to quit "};

}  // namespace textconsole
