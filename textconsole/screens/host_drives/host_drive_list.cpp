// The host drive list and the information list of the drive a host drive lies on.

#include <array>
#include <string>
#include <vector>

#include "model/controller/child_index.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"

namespace textconsole::screens {

// Runs the host drive list and, one level down, the information list of the drive a host drive
// lies on. Both functions loop: a pass rebuilds the rows from the controller, runs the dialog,
// acts on the key or row and starts over, so changes made by a menu or scan show on the next pass.
// Drives are looked up by index again on each pass instead of keeping pointers across calls that
// may reread the configuration. The list hands a chosen row to the host drive menu, to creation or
// to the information list.
bool ConfigureHostDrives(model::CController& c) {
    // A failed rescan leaves the controller without drives: the list shows the host drives
    // as they were read last, until a scan succeeds again.
    std::vector<std::string> lastRead;
    // Rows are kept as finished text because HostDriveRow needs the live drive objects, which a
    // failed scan takes away.
    for (const model::CHostDrive& h : c.hostDrives) lastRead.push_back(HostDriveRow(c, h));
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    static constexpr std::array<int, 4> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F10, twin::KEY_F5};
    int row = 0;
    for (;;) {
        const int hosts = static_cast<int>(c.hostDrives.size());
        const bool canCreate = !c.builders.empty();
        // Saved rows stand in only when there is neither a drive nor a builder. With 3 saved rows
        // and nothing read, the list has 3 stale rows; with 2 drives and a builder it has 3 live
        // ones, row 2 being the create row.
        const bool stale = hosts == 0 && !canCreate && !lastRead.empty();
        if (hosts > 0 || canCreate) lastRead.clear();
        CConList list(kDriveListTemplate, stale ? static_cast<int>(lastRead.size()) : hosts + (canCreate ? 1 : 0),
                      true);
        for (int i = 0; i < hosts; ++i) list.SetLine(i, HostDriveRow(c, c.hostDrives[static_cast<size_t>(i)]));
        if (canCreate) list.SetLine(hosts, GetMessageText("M1006"));
        for (size_t i = 0; stale && i < lastRead.size(); ++i) list.SetLine(static_cast<int>(i), lastRead[i]);
        if (list.RowCount() == 0) {
            SayDialogUnusable();
            return true;
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1010"), GetMessageText("M1020"), UnusableRun::Said}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 && !r.ByKey()) return true;
        row = r.value;
        // Null on the create row and on stale rows, where hosts is 0, so F2, F4 and F5 do nothing
        // there.
        model::CHostDrive* host = row < hosts ? model::ChildAt(c.hostDrives, row) : nullptr;
        const bool onHost = host != nullptr;
        if (r.ByKey()) {
            if ((r.key == twin::KEY_F4 || r.key == twin::KEY_F2) && onHost) {
                ShowHostDriveInfo(c, row);
            } else if (r.key == twin::KEY_F5 && onHost) {
                static_cast<void>(host->Identify());  // only the identify light: nothing to undo
            } else if (r.key == twin::KEY_F10) {
                // A failed read shows what the last one left.
                lastRead.clear();
                for (const model::CHostDrive& h : c.hostDrives) lastRead.push_back(HostDriveRow(c, h));
                if (!CallReopened([&] { return Busy([&] { return c.ScanConfiguration(); }); }, c.status))
                    ErrorBox(c.status);
            }
        } else if (onHost) {
            // The menu may remove or renumber the drive, so host must not be used after this call.
            HostDriveMenu(c, row);
        } else if (!stale) {
            CreateHostDrive(c);
        }
    }
}

bool ShowHostDriveInfo(model::CController& c, int hostIndex) {
    const model::CHostDrive* host = model::ChildAt(c.hostDrives, hostIndex);
    if (!host) return true;
    // Kind and index are fixed here for the whole loop; the pointers below are fetched anew. At
    // most one of them is set, as the kind has one value, and a base of another kind or one that
    // has vanished ends the list.
    const DriveBase base = BaseOf(c, *host);
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F5};
    for (;;) {
        model::CArrayDrive* a =
            base.kind == DriveBase::Kind::Array ? model::ChildAt(c.arrayDrives, base.index) : nullptr;
        model::CMirrorDrive* m =
            base.kind == DriveBase::Kind::Mirror ? model::ChildAt(c.mirrorDrives, base.index) : nullptr;
        model::CLogicalDrive* ld =
            base.kind == DriveBase::Kind::Logical ? model::ChildAt(c.logicalDrives, base.index) : nullptr;
        if (!a && !m && !ld) return true;
        CConList list(kDriveListTemplate, 1, false);
        if (a) {
            list.SetLine(0, ArrayDriveRow(c, *a));
        } else if (m) {
            list.SetLine(0, MirrorDriveRow(c, *m));
        } else {
            list.SetLine(
                0, LogicalDriveRow(c, *ld, ' ', Text(ld->stateText), Text(ld->kindText), FormatDriveLabel(c, *ld)));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1028"), GetMessageText("M1021")}, 0, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (!r.ByKey()) {
            // Row 0 is the sole row, so other values without a key mean leaving.
            if (r.value == 0) continue;  // Enter does nothing
            return true;
        }
        if (r.key == twin::KEY_F5) {
            if (a) static_cast<void>(a->Identify());       // only the identify light: nothing to undo
            else if (m) static_cast<void>(m->Identify());  // only the identify light: nothing to undo
            else static_cast<void>(ld->Identify());        // only the identify light: nothing to undo
        } else if (a) {
            ShowArrayInfo(c, base.index);
        } else if (m) {
            ShowMirrorInfo(c, base.index);
        } else if (!ld->IsMissing()) {
            // Reached by F2 or F4. A missing logical drive has no disks shown; the list simply
            // comes back.
            ShowLogicalDriveDisks(c, base.index);
        }
    }
}

}  // namespace textconsole::screens
