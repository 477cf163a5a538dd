#pragma once
// What every configuration screen of brimlet shares: the busy notice around a library call,
// the error box, the firmware thresholds, the controller's changed mark, the drive list
// template and the number and name prompts.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "access/result_code.h"
#include "model/controller/controller.h"
#include "textconsole/dialog_templates.h"

namespace textconsole::screens {

// The minor firmware version x.NN and the low 24 bits of the firmware build.
int FirmwareMinor(const model::CController& c);
uint32_t FirmwareBuild(const model::CController& c);
// Non-build mode: the controller has an option record and its bit 0 is set.
bool NonBuildMode(const model::CController& c);
// The controller's cluster features (bits 0, 2 and 3 of the board features).
bool HasClusterFeatures(const model::CController& c);

// The array drive and the RAID-1 drive numbered `number`, nullptr when there is none.
model::CArrayDrive* ArrayNumbered(model::CController& c, int number);
model::CMirrorDrive* MirrorNumbered(model::CController& c, int number);
// M2000 while `call` runs.
[[nodiscard]] bool Busy(const std::function<bool()>& call);
// The error box of a failed object.
void ErrorBox(ctrlaccess::ResultCode status);
// `call` made once more through access opened anew when it failed because access was lost
// (the loss said once): for reads and requests that may be made twice, so that the user's
// choice is made rather than dropped. `status` is the failing object's.
[[nodiscard]] bool CallReopened(const std::function<bool()>& call, const ctrlaccess::ResultCode& status);
// Marks the controller's configuration changed.
void MarkChanged(model::CController& c);

// The catalogue text of `key` filled with the arguments.
template <typename... A>
std::string Message(std::string_view key, const A&... args);

// The list template of host, array and logical drives; the row takes, in order: a mark
// character, a second mark character, number, name, state, access, capacity in MB, type,
// owner.
extern const ListTemplate kDriveListTemplate;
// The device list: a mark character and the device row text.
extern const ListTemplate kDeviceListTemplate;
// The same list at the screen's left edge, as wide as the header with its "Drive" caption (a
// free disk has no drive to show there), leaving room for a window on its right.
extern const ListTemplate kFreeDiskListTemplate;
// A list whose rows are their text as given.
extern const char* const kTextRow[1];
// The choice of a switch: Off (0) or On (1), and Disabled (0) or Enabled (1).
extern const DialogItem kOffOnItems[2];
extern const MenuTemplate kOffOnMenu;
extern const DialogItem kEnabledItems[2];
extern const MenuTemplate kEnabledMenu;

// A drive name prompt preset with `current`: the new name on Enter, nothing on Esc. An
// empty name or one beginning with a blank shows M4050 and gives nothing.
std::optional<std::string> AskDriveName(std::string_view current);

// A number prompt of `fieldLength` characters at `x`, `y`, preset with `preset`: asks again
// for empty, non-digit or out-of-range text; nothing on Esc.
std::optional<long> AskNumber(const std::string& prompt, int fieldLength, long low, long high, long preset, int x = 20,
                              int y = 12);

// The leading digits of `text` as a whole number within `low`..`high`; nothing for any other
// text (empty, a sign, a non-digit, too many digits).
std::optional<long> ParseBoundedNumber(std::string_view text, long low, long high);

// The catalogue question `key` (no placeholders): true for yes.
bool Ask(std::string_view key, bool alert = false);

// The index of `object` in `array`, -1 when it is not an element.
template <class T, class A>
int IndexIn(const A& array, const T* object) {
    for (size_t i = 0; i < array.size(); ++i)
        if (&array[i] == object) return static_cast<int>(i);
    return -1;
}

}  // namespace textconsole::screens

#include "textconsole/message_table.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
template <typename... A>
std::string Message(std::string_view key, const A&... args) {
    return twin::FormatString(GetMessageText(key), args...);
}
}  // namespace textconsole::screens
