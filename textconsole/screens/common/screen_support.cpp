/*
 * Supplies the list and menu templates, controller lookups, library call wrappers and input
 * prompts that the configuration screens share. The wrappers take the library call as a function
 * and hand back its success, leaving the caller to show an error or mark the configuration
 * changed. The prompts read text through a console prompt and give an empty optional when the user
 * leaves with Esc. No state is kept here between calls; the changed mark lives in the controller's
 * flags.
 */
#include "textconsole/screens/common/screen_support.h"

#include <cctype>

#include "model/controller/child_index.h"
#include "textconsole/access_loss.h"
#include "textconsole/con_prompt.h"
#include "textconsole/dialog_run.h"
#include "textconsole/library_error.h"
#include "textconsole/message_box.h"

namespace textconsole::screens {
namespace {

// The widths match the header in kDriveListTemplate: counted from 0, name starts at column 7,
// state at 16, access at 30, type at 51 and owner at 61. Change both together. The widths are
// minimums, so a longer text shifts the columns after it.
const char* const kDriveRow[] = {"%c %c%-3d %-8s %-14s%-9s%7ld MB  %-9s %s"};
const char* const kDeviceRow[] = {"%c %s"};

}  // namespace

const ListTemplate kDriveListTemplate{
    1,        5,       0,
    1,        76,      -1,
    nullptr,  nullptr, "   No. Name     Status        Attr.      Capacity  Type      belongs to ",
    kDriveRow};
const ListTemplate kDeviceListTemplate{3,
                                       5,
                                       0,
                                       1,
                                       70,
                                       -1,
                                       " Select Physical Drive ",
                                       nullptr,
                                       "  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive",
                                       kDeviceRow};
const ListTemplate kFreeDiskListTemplate{0,
                                         5,
                                         0,
                                         1,
                                         60,
                                         -1,
                                         " Select Physical Drive ",
                                         nullptr,
                                         "  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive",
                                         kDeviceRow};

const char* const kTextRow[1] = {"%s"};
const DialogItem kOffOnItems[2] = {{"Off", 0}, {"On", 1}};
const MenuTemplate kOffOnMenu{0, 0, 0, nullptr, nullptr, kOffOnItems};
const DialogItem kEnabledItems[2] = {{"Disabled", 0}, {"Enabled", 1}};
const MenuTemplate kEnabledMenu{0, 0, 0, nullptr, nullptr, kEnabledItems};

// The search gives an index, which ChildAt turns into the object. The number is cut to 16 bits
// first, so 65537 would look for drive 1.
model::CArrayDrive* ArrayNumbered(model::CController& c, int number) {
    return model::ChildAt(c.arrayDrives, c.FindArrayDrive(static_cast<uint16_t>(number)));
}
model::CMirrorDrive* MirrorNumbered(model::CController& c, int number) {
    return model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(static_cast<uint16_t>(number)));
}

int FirmwareMinor(const model::CController& c) { return c.firmwareVersion & 0xFF; }
uint32_t FirmwareBuild(const model::CController& c) { return c.info.firmwareBuild() & 0xFFFFFF; }
// The flag bit counts only when `optionWord` is nonzero; otherwise it is ignored.
bool NonBuildMode(const model::CController& c) { return c.optionWord != 0 && (c.optionFlags & 1) != 0; }
bool HasClusterFeatures(const model::CController& c) { return c.board.clusterFeatures(); }

bool Busy(const std::function<bool()>& call) {
    ShowBusy(GetMessageText("M2000"));
    const bool ok = call();
    // The notice comes down before the result is returned, so an error box shown by the caller
    // comes after it.
    HideBusy();
    return ok;
}

void ErrorBox(ctrlaccess::ResultCode status) { ShowLibraryError(status); }

bool CallReopened(const std::function<bool()>& call, const ctrlaccess::ResultCode& status) {
    // The status is captured by reference and read when the lambda runs, so it reflects what the
    // call left there. A copy taken here would hold the value from before the call.
    return CallAgainAfterLoss(call, [&status] { return status; });
}

void MarkChanged(model::CController& c) { c.flags |= model::CONTROLLER_CONFIG_CHANGED; }

bool Ask(std::string_view key, bool alert) { return AskYesNo(GetMessageText(key), alert); }

std::optional<std::string> AskDriveName(std::string_view current) {
    CConPrompt prompt(PromptTemplate{20, 12, 0, "Name: ", 7});
    std::string name(current);
    if (!OpenAndRead(prompt, nullptr, name)) return std::nullopt;
    // The field comes back padded to its length.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A name of blanks only has been trimmed to nothing by now and is refused too. The caller gets
    // the same empty result as for Esc.
    if (name.empty() || name.front() == ' ') {
        ShowMessage(Message("M4050", name));
        return std::nullopt;
    }
    return name;
}

std::optional<long> ParseBoundedNumber(std::string_view text, long low, long high) {
    // Blanks around the number are the field's padding, not part of it.
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below cannot
    // overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char ch : text) {
        // The cast is needed because isdigit is undefined for negative char values. Signs and
        // inner blanks fail here.
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        // For "407" the value runs 4, 40, 407.
        value = value * 10 + (ch - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<long> AskNumber(const std::string& prompt, int fieldLength, long low, long high, long preset, int x,
                              int y) {
    // Kept outside the loop so that refused text is offered again for correction instead of the
    // preset. Only a valid number or a prompt that yields nothing ends the loop, so the range must
    // contain a number that fits the field.
    std::string text = std::to_string(preset);
    for (;;) {
        CConPrompt box(PromptTemplate{x, y, 0, prompt.c_str(), fieldLength});
        if (!OpenAndRead(box, nullptr, text)) return std::nullopt;
        if (auto value = ParseBoundedNumber(text, low, high)) return value;
    }
}

}  // namespace textconsole::screens
