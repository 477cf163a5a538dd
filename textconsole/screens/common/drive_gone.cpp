/*
 * Explains to the user why a change to a drive was refused. SayRefusalOrGone reads the
 * configuration again and then asks a callback whether the drive is still there, choosing between
 * the refusal's error box and the text that another program removed it. The other two functions
 * supply that callback and text, one for the four kinds of drive and one for hot fix drives.
 */
#include "textconsole/screens/common/drive_gone.h"

#include "textconsole/access_loss.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {

// Takes the kind name first and the number second, the order SayRefusalOrDriveGone passes them in.
const char* const kDriveGoneText = "The %s %d no longer exists !\nAnother program removed it meanwhile.";
const char* const kHotFixGoneText =
    "The Logical Drive %d is no longer a hot fix drive !\nAnother program removed it meanwhile.";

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
    // A kind outside the enumeration counts as listed, so the user gets the plain refusal.
    return true;
}

// A drive missing from the list is no hot fix drive either, so a removed drive and one that lost
// the role give the same answer.
bool IsHotFixDrive(const model::CController& c, int number) {
    const model::CLogicalDrive* ld = nullptr;
    if (const int at = c.FindLogicalDrive(static_cast<uint16_t>(number)); at >= 0)
        ld = &c.logicalDrives[static_cast<size_t>(at)];
    return ld && (ld->IsPrivateHotFix() || ld->IsPoolHotFix());
}

}  // namespace

// The order matters: lost access is sorted out before the scan, and `stillThere` is asked after a
// successful scan, since the lists held before it may still name the removed drive.
void SayRefusalOrGone(model::CController& c, ctrlaccess::ResultCode refusal, const std::function<bool()>& stillThere,
                      const std::string& goneText) {
    // A lost access says nothing of the drive: the loss is the news.
    if (AccessGone(refusal)) {
        ErrorBox(refusal);
        return;
    }
    if (!Busy([&] { return c.ScanConfiguration(); })) {
        // Without a fresh configuration nothing can be said of the drive, so the refusal is shown
        // first and the failure of the scan after it.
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

bool SayRefusalOrHotFixGone(model::CController& c, int number, ctrlaccess::ResultCode refusal) {
    // Stays false when access was lost or the scan failed, so the caller rereads its list just
    // when the drive was found gone.
    bool gone = false;
    // Asked only when the configuration was read again.
    auto stillThere = [&] {
        gone = !IsHotFixDrive(c, number);
        return !gone;
    };
    SayRefusalOrGone(c, refusal, stillThere, twin::FormatString(kHotFixGoneText, number));
    return gone;
}

}  // namespace textconsole::screens
