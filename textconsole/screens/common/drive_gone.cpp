#include "textconsole/screens/common/drive_gone.h"

#include "textconsole/access_loss.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {

const char* const kDriveGoneText = "The %s %d no longer exists !\nAnother program removed it meanwhile.";

namespace {

const char* KindName(DriveKind kind) {
    switch (kind) {
        case DriveKind::Host: return "Host Drive";
        case DriveKind::Logical: return "Logical Drive";
        case DriveKind::Mirror: return "RAID-1 Drive";
        case DriveKind::Array: return "Array Drive";
    }
    return "Drive";
}

bool Listed(const model::CController& c, DriveKind kind, int number) {
    const auto n = static_cast<uint16_t>(number);
    switch (kind) {
        case DriveKind::Host: return c.FindHostDrive(n) >= 0;
        case DriveKind::Logical: return c.FindLogicalDrive(n) >= 0;
        case DriveKind::Mirror: return c.FindMirrorDrive(n) >= 0;
        case DriveKind::Array: return c.FindArrayDrive(n) >= 0;
    }
    return true;
}

}  // namespace

void SayRefusalOrGone(model::CController& c, ctrlaccess::ResultCode refusal, const std::function<bool()>& stillThere,
                      const std::string& goneText) {
    // A lost access says nothing of the drive: the loss is the news.
    if (AccessGone(refusal)) {
        ErrorBox(refusal);
        return;
    }
    if (!Busy([&] { return c.ScanConfiguration(); })) {
        ErrorBox(refusal);
        ErrorBox(c.status);
        return;
    }
    if (stillThere()) ErrorBox(refusal);
    else ShowMessage(goneText, true);
}

void SayRefusalOrDriveGone(model::CController& c, DriveKind kind, int number, ctrlaccess::ResultCode refusal) {
    SayRefusalOrGone(
        c, refusal, [&] { return Listed(c, kind, number); },
        twin::FormatString(kDriveGoneText, KindName(kind), number));
}

}  // namespace textconsole::screens
