// The host drive list and the information list of the drive a host drive lies on.

#include <array>
#include <string>
#include <vector>

#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/drive_texts.h"
#include "textconsole/screens/screen_support.h"
#include "textconsole/screens/screens.h"

namespace textconsole::screens {

// Shows the host drives as a list that is rebuilt from the controller on every pass, so that what
// a key, a menu or a new drive changed is seen on the next one. Enter opens the menu of a host
// drive or, on the extra last row, starts a new one, while the function keys act on the
// highlighted row and come back to the list. The information list resolves the drive beneath a
// host drive once and then redraws its single row until the user leaves. Rows double as indexes
// into the controller's arrays, so they count only for the pass that drew them.
bool ConfigureHostDrives(model::CController& c) {
    // A failed rescan leaves the controller without drives: the list shows the host drives
    // as they were read last, until a scan succeeds again.
    std::vector<std::string> lastRead;
    for (const model::CHostDrive& h : c.hostDrives) lastRead.push_back(HostDriveRow(c, h));
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    static constexpr std::array<int, 4> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F10, twin::KEY_F5};
    int row = 0;
    for (;;) {
        const int hosts = static_cast<int>(c.hostDrives.size());
        const bool canCreate = !c.builders.empty();
        // With no host drives, no builders and three saved rows the list gets those three; with
        // two host drives and a builder it also gets three, the last (row 2) being the one for a
        // new drive.
        const bool stale = hosts == 0 && !canCreate && !lastRead.empty();
        // Once the controller has shown drives or builders the saved text is dropped for good, so
        // a later empty controller ends the screen instead of bringing back outdated rows.
        if (hosts > 0 || canCreate) lastRead.clear();
        CConList list(kDriveListTemplate, stale ? static_cast<int>(lastRead.size()) : hosts + (canCreate ? 1 : 0), true);
        for (int i = 0; i < hosts; ++i) list.SetLine(i, HostDriveRow(c, c.hostDrives[static_cast<size_t>(i)]));
        if (canCreate) list.SetLine(hosts, GetMessageText("M1006"));
        for (size_t i = 0; stale && i < lastRead.size(); ++i) list.SetLine(static_cast<int>(i), lastRead[i]);
        if (list.RowCount() == 0 || !list.Open(GetMessageText("M1010"), GetMessageText("M1020"))) {
            ShowMessage(GetMessageText("M4000"));
            return true;
        }
        const DialogResult r = list.Run(row, kKeys);
        if (r.value < 0 && !r.ByKey()) {
            if (r.value != DIALOG_ESC) ShowMessage(GetMessageText("M4000"));
            return true;
        }
        row = r.value;
        // In a stale list hosts is 0, so no row passes this test: Enter, F2, F4 and F5 do nothing
        // there and only F10 acts.
        const bool onHost = row >= 0 && row < hosts;
        if (r.ByKey()) {
            if ((r.key == twin::KEY_F4 || r.key == twin::KEY_F2) && onHost) {
                ShowHostDriveInfo(c, row);
            } else if (r.key == twin::KEY_F5 && onHost) {
                c.hostDrives[static_cast<size_t>(row)].Identify();
            } else if (r.key == twin::KEY_F10) {
                Busy([&] { return c.ScanConfiguration(); });
            }
        } else if (onHost) {
            HostDriveMenu(c, row);
        } else if (!stale) {
            CreateHostDrive(c);
        }
    }
}

bool ShowHostDriveInfo(model::CController& c, int hostIndex) {
    if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= c.hostDrives.size()) return true;
    // Kind and index are kept for the whole loop, so the screens opened below must leave this
    // drive at the same place in its array.
    const DriveBase base = BaseOf(c, c.hostDrives[static_cast<size_t>(hostIndex)]);
    if (base.kind == DriveBase::Kind::None) return true;
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F5};
    for (;;) {
        CConList list(kDriveListTemplate, 1, false);
        const size_t i = static_cast<size_t>(base.index);
        if (base.kind == DriveBase::Kind::Array) {
            list.SetLine(0, ArrayDriveRow(c, c.arrayDrives[i]));
        } else if (base.kind == DriveBase::Kind::Mirror) {
            list.SetLine(0, MirrorDriveRow(c, c.mirrorDrives[i]));
        } else {
            const model::CLogicalDrive& ld = c.logicalDrives[i];
            list.SetLine(0, LogicalDriveRow(c, ld, ' ', Text(ld.stateText), Text(ld.kindText), FormatDriveLabel(c, ld)));
        }
        if (!list.Open(GetMessageText("M1028"), GetMessageText("M1021"))) {
            ShowMessage(GetMessageText("M4000"));
            return true;
        }
        const DialogResult r = list.Run(0, kKeys);
        if (!r.ByKey()) {
            if (r.value == 0) continue;  // Enter does nothing
            // Esc and a failed run both end here without a message.
            return true;
        }
        if (r.key == twin::KEY_F5) {
            if (base.kind == DriveBase::Kind::Array) c.arrayDrives[i].Identify();
            else if (base.kind == DriveBase::Kind::Mirror) c.mirrorDrives[i].Identify();
            else c.logicalDrives[i].Identify();
        } else if (base.kind == DriveBase::Kind::Array) {
            ShowArrayInfo(c, base.index);
        } else if (base.kind == DriveBase::Kind::Mirror) {
            ShowMirrorInfo(c, base.index);
        } else if (!c.logicalDrives[i].IsMissing()) {
            ShowLogicalDriveDisks(c, base.index);
        }
    }
}

}  // namespace textconsole::screens
