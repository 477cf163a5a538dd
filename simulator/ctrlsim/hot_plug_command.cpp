/*
 * Plugs disks into a simulated controller, pulls them out and prints the hot plug state.
 * DiskCommand strips the subcommand word and passes the rest to one of three handlers, which check
 * their arguments completely before they call the hot plug API once. Bad arguments are reported
 * through WrongLine and a refusal by the API through Fail, so a mistyped command changes nothing.
 */
#include "simulator/ctrlsim/hot_plug_command.h"

#include <iostream>
#include <optional>

#include "simulator/ctrlsim/ctrlsim_command.h"
#include "simulator/hot_plug_api.h"
#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

const char* const DiskUsage = R"(usage: ctrlsim disk COMMAND ARGS

  plug C CHANNEL ID [OPTIONS]
                      put a disk on channel index CHANNEL of controller C at target ID;
                      the firmware finds it with a rescan of the id, or a hot plug takes it
                      in (a Fibre Channel loop that holds out new ports keeps it out until
                      the ports are let in again)
    options: --lun N, --capacity BLOCKS (default 8388608), --block-size N (default 512),
             --vendor TEXT, --product TEXT, --revision TEXT, --serial TEXT
  pull C CHANNEL ID [--lun N]
                      take the disk off the bus; a disk of a drive fails as it goes (prints
                      the handles of the events raised); its entry stays, not present
  state C             the hot plug pause, suspended host drives and channels, plugged disks
)";

namespace {

// Joins numbers with blanks, or gives "-" for an empty container so that the line in the state
// output is not left bare. Going through to_string makes byte-sized elements print as numbers, not
// as characters.
std::string List(const auto& values) {
    std::string t;
    for (auto v : values) t += (t.empty() ? "" : " ") + std::to_string(v);
    return t.empty() ? "-" : t;
}

int Plug(const std::vector<std::string>& a) {
    if (a.size() < 3) return WrongLine("disk plug: expects CONTROLLER CHANNEL ID");
    auto c = ParseUnsigned(a[0], MaxControllers - 1), ch = ParseUnsigned(a[1], MaxChannels - 1),
         id = ParseUnsigned(a[2], 127);
    if (!c || !ch || !id) return WrongLine("disk plug: controller 0-15, channel index 0-5, id 0-127");
    // Options that are not given leave the defaults of PlugSpec in place. The specification is
    // local until PlugDisk gets it, so returning early on a bad option drops it without effect.
    PlugSpec spec;
    spec.controller = static_cast<int>(*c);
    spec.disk.channel = static_cast<uint8_t>(*ch);
    spec.disk.targetId = static_cast<uint8_t>(*id);
    // Options come as name and value pairs from index 3 on. In "0 1 5 --lun" the name is at 3 and
    // index 4 is past the end, so the value is reported missing before the name is looked at.
    for (size_t i = 3; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) return WrongLine("disk plug: " + a[i] + " needs a value");
        const std::string& k = a[i];
        const std::string& v = a[i + 1];
        // Stores a text only if it fits in the given number of bytes. A longer one is refused, not
        // cut, and leaves the field as it was; an empty one is accepted.
        auto text = [&](std::string& out, size_t most) {
            if (v.size() > most) return false;
            out = v;
            return true;
        };
        bool ok = true;
        if (k == "--lun") {
            auto n = ParseUnsigned(v, 7);
            ok = n.has_value();
            if (ok) spec.disk.lun = static_cast<uint8_t>(*n);
        } else if (k == "--capacity") {
            auto n = ParseUnsigned(v, 0xFFFFFFFF);
            // Zero parses as a number but is refused: a disk needs at least one block, and the
            // same goes for its block size below. The upper limits match the casts, so no bits are
            // lost.
            ok = n && *n > 0;
            if (ok) spec.disk.capacityBlocks = static_cast<uint32_t>(*n);
        } else if (k == "--block-size") {
            auto n = ParseUnsigned(v, 0xFFFF);
            ok = n && *n > 0;
            if (ok) spec.disk.blockSize = static_cast<uint16_t>(*n);
        } else if (k == "--vendor") {
            ok = text(spec.disk.vendor, 8);
        } else if (k == "--product") {
            ok = text(spec.disk.product, 16);
        } else if (k == "--revision") {
            ok = text(spec.disk.revision, 4);
        } else if (k == "--serial") {
            ok = text(spec.disk.serial, 16);
        } else {
            return WrongLine("disk plug: unknown option " + k);
        }
        // One report for all known options, which is why the branches above just set ok. Unknown
        // names have returned already.
        if (!ok) return WrongLine("disk plug: bad value for " + k + ": '" + v + "'");
    }
    std::string error;
    return PlugDisk(spec, &error) ? 0 : Fail(error);
}

int Pull(const std::vector<std::string>& a) {
    // Three arguments, or five with the option and its value. Four would be --lun without a number
    // and is refused here, which also makes a[3] and a[4] valid below.
    if (a.size() != 3 && a.size() != 5) return WrongLine("disk pull: expects CONTROLLER CHANNEL ID [--lun N]");
    auto c = ParseUnsigned(a[0], MaxControllers - 1), ch = ParseUnsigned(a[1], MaxChannels - 1),
         id = ParseUnsigned(a[2], 127);
    if (!c || !ch || !id) return WrongLine("disk pull: controller 0-15, channel index 0-5, id 0-127");
    uint64_t lun = 0;
    if (a.size() == 5) {
        // A wrong option name and a LUN out of range both end as an empty result, and so share one
        // message.
        auto n = a[3] == "--lun" ? ParseUnsigned(a[4], 7) : std::nullopt;
        if (!n) return WrongLine("disk pull: expects --lun 0-7");
        lun = *n;
    }
    std::string error;
    auto events =
        PullDisk(static_cast<int>(*c), static_cast<int>(*ch), static_cast<int>(*id), static_cast<int>(lun), &error);
    if (!events) return Fail(error);
    // The bare handles, one to a line. No output with exit code 0 means the pull raised no events.
    for (uint32_t h : *events) std::cout << h << "\n";
    return 0;
}

int State(const std::vector<std::string>& a) {
    // A wrong number of arguments is folded into the same empty result as a bad number, so a[0] is
    // not touched when the list is empty.
    auto c = a.size() == 1 ? ParseUnsigned(a[0], MaxControllers - 1) : std::nullopt;
    if (!c) return WrongLine("disk state: expects CONTROLLER");
    std::string error;
    auto h = ReadHotPlugState(static_cast<int>(*c), &error);
    if (!h) return Fail(error);
    // A negative channel stands for no pause and prints as "-"; channel 0 is a real one.
    std::cout << "paused channel: " << (h->pausedChannel < 0 ? std::string("-") : std::to_string(h->pausedChannel))
              << "\n"
              << "suspended host drives: " << List(h->suspendedDrives) << "\n"
              << "suspended channels: " << List(h->suspendedChannels) << "\n";
    for (const PluggedDisk& p : h->plugged)
        std::cout << "plugged: channel " << int{p.channel} << " id " << int{p.targetId} << " lun " << int{p.lun} << ", "
                  << p.capacityBlocks << " blocks of " << p.blockSize << "\n";
    return 0;
}

}  // namespace

int DiskCommand(const std::vector<std::string>& a) {
    if (a.empty() || a[0] == "--help" || a[0] == "-h") {
        (a.empty() ? std::cerr : std::cout) << DiskUsage;
        return a.empty() ? 2 : 0;
    }
    // Valid because the empty list has returned above; the handlers therefore count their
    // arguments from CONTROLLER at index 0.
    std::vector<std::string> rest(a.begin() + 1, a.end());
    if (a[0] == "plug") return Plug(rest);
    if (a[0] == "pull") return Pull(rest);
    if (a[0] == "state") return State(rest);
    std::cerr << "ctrlsim: unknown disk command '" << a[0] << "'\n" << DiskUsage;
    return 2;
}

}  // namespace sim
