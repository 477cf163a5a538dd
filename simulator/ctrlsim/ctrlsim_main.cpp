// ctrlsim: looks after the simulated controllers of the machine directory.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine/machine_root.h"
#include "platform/os/os_info.h"
#include "simulator/ctrlsim/controller_port_command.h"
#include "simulator/ctrlsim/ctrlsim_command.h"
#include "simulator/ctrlsim/event_command.h"
#include "simulator/ctrlsim/hot_plug_command.h"
#include "simulator/io_command.h"
#include "simulator/machine/config_holds.h"
#include "simulator/machine/flash_file.h"
#include "simulator/machine/machine_file.h"
#include "simulator/machine/samples.h"
#include "simulator/machine_store.h"
#include "simulator/sim_api.h"
#include "simulator/text_fields.h"

namespace {

using Args = std::vector<std::string>;

constexpr const char* kUsage = R"(usage: ctrlsim COMMAND [ARGS]

The machine directory is $RAIDSUITE_ROOT (else the user's state directory).

  init [--sample NAME] [--force] [--if-missing]
                      seed the machine from a sample (default: "default"); refuses to
                      replace an existing machine without --force; --if-missing does
                      nothing when a machine exists
  load FILE           replace the machine with a machine file (checked first)
  samples             list the samples
  show                ports, controllers, firmware versions, clock, holds, pending faults
  dump                print the machine file
  journal [--clear] [--raw] [--last N]
                      print the request journal (--raw adds the input bytes), or clear it
  fault ...           inject faults; "ctrlsim fault --help" lists them
  event ...           put events into the driver's event buffer; "ctrlsim event --help"
  disk ...            plug a disk onto a channel or pull one off; "ctrlsim disk --help"
  controller ...      take a controller off its SCSI port, put one back or a new one;
                      "ctrlsim controller --help"
  advance SECONDS     move the machine clock forward
  io HOST read|write BLOCKS [REQUESTS]   count I/O on a host drive; "ctrlsim io --help"
  clock [real | virtual [TIME]]
                      show the clock, or switch it (virtual: frozen at TIME, default now)
)";

constexpr const char* kFaultUsage = R"(usage: ctrlsim fault KIND [ARGS] [FILTERS]

Driver faults act on the next matching device I/O control calls, in the order given:
  fail                the call fails and nothing is executed
  execute-then-fail   the request is executed, then the call reports failure
  return-code VALUE   nothing is executed; the driver answers with ReturnCode VALUE
    filters: --count N (default 1), --controller C, --code CONTROLCODE (e.g. 0x4C0E)
  unresponsive C      controller C stops answering until "ctrlsim fault clear"
  disk C CHANNEL POSITION
                      the disk fails; its drives degrade or fail and raise their events,
                      printed a line each: its handle and what it says

Firmware faults:
  firmware-status SUBOPCODE STATUS [--info X] [--count N] [--controller C] [--skip K]
                      the next firmware requests with SUBOPCODE get STATUS and info X,
                      after the first K of them have passed

  list                pending faults
  clear               remove every fault; every controller answers again
)";

// Help that was asked for goes to stdout with code 0; usage shown for a wrong command line goes to
// stderr, so it does not mix with piped output.
int Usage(const char* text, int code) {
    (code == 0 ? std::cout : std::cerr) << text;
    return code;
}

using sim::Fail;
using sim::WrongLine;

// On failure `out` keeps its value, so callers can preset a default and try several options
// against the same variable.
bool NumberInto(const std::string& s, uint64_t max, uint64_t& out) {
    auto v = sim::ParseUnsigned(s, max);
    if (!v) return false;
    out = *v;
    return true;
}

// The high byte is the major number and the low byte prints as two decimal digits: 0x0215 gives
// "2.21 (0x0215)", since 0x15 is 21.
std::string Firmware(uint16_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%02u (0x%04X)", v >> 8, v & 0xFF, v);
    return buf;
}

std::string ControllerLine(const sim::Controller& c) {
    std::string s = "controller " + std::to_string(c.number) + "  type " + sim::Hex(c.identity.type, 2) + "  subtype " +
                    sim::Hex(c.identity.subtype, 4) + "  firmware " + Firmware(c.firmwareVersion);
    if (!c.responding) s += "  NOT RESPONDING";
    return s;
}

// Seconds since 1970, shown in UTC whatever the local time zone. The "?" stays when the time
// cannot be broken down into a date.
std::string TimeText(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char buf[64] = "?";
    if (::gmtime_r(&tt, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// Filters that are not set are left out: a negative controller stands for no controller filter,
// and control code 0 for no code filter.
std::string FaultText(const sim::DriverFault& f) {
    std::string s = std::string("driver ") + sim::FaultKindName(f.kind) + " x" + std::to_string(f.count);
    if (f.kind == sim::DriverFaultKind::ReturnCode) s += " return code " + sim::Hex(f.returnCode);
    if (f.controller >= 0) s += " controller " + std::to_string(f.controller);
    if (f.controlCode) s += " code " + sim::Hex(f.controlCode, 4);
    return s;
}

// The count and the skip are both shown: a fault with count 2 that lets three requests pass first
// ends in "x2 after 3".
std::string FaultText(const sim::FirmwareStatusFault& f) {
    std::string s = "firmware status " + sim::Hex(f.status, 4) + " info " + sim::Hex(f.info) + " for sub-opcode " +
                    sim::Hex(f.subOpcode) + " x" + std::to_string(f.count);
    if (f.controller >= 0) s += " controller " + std::to_string(f.controller);
    if (f.skip > 0) s += " after " + std::to_string(f.skip);
    return s;
}

// Runs `fn` on the machine; the machine is not written back.
bool ReadMachine(const std::function<void(const sim::Machine&)>& fn) {
    std::string error;
    // The callback's false keeps the machine from being written. A false from Update itself is
    // taken as a failure and its error is printed here, so callers just turn the result into an
    // exit status and print nothing more.
    if (!sim::MachineStore::Instance().Update(
            [&](sim::Machine& m, sim::Journal&) {
                fn(m);
                return false;
            },
            &error)) {
        Fail(error);
        return false;
    }
    return true;
}

// Indexes in the two loops are the channel and position numbers that the rest of the output uses,
// as in the "channel:position" disk lists.
void ShowChannels(const sim::Controller& c) {
    for (size_t i = 0; i < c.channels.size(); ++i) {
        const sim::Channel& ch = c.channels[i];
        std::cout << "          channel " << i << "  " << (ch.kind == sim::ChannelKind::FibreChannel ? "FC  " : "SCSI")
                  << "  firmware number " << int(ch.firmwareNumber) << "  address " << sim::Hex(ch.address, 8)
                  << "  own id " << int(ch.ownId) << "  \"" << ch.description << "\"\n";
        for (size_t p = 0; p < ch.devices.size(); ++p) {
            const sim::PhysicalDevice& d = ch.devices[p];
            char line[160];
            // Widened before multiplying, as the product can pass 32 bits: 8388608 blocks of 512
            // bytes are 4294967296 bytes, shown as 4294 MB. These are decimal megabytes, rounded
            // down.
            uint64_t mb = uint64_t{d.capacityBlocks} * d.blockSize / 1000000;
            std::snprintf(line, sizeof line,
                          "            position %-2zu entry 0x%04X  id %-3u lun %u  %-9s %-8s %-16s %-4s", p, d.entry,
                          d.targetId, d.lun,
                          d.type == sim::DeviceType::Disk                ? "disk"
                          : d.type == sim::DeviceType::EnclosureServices ? "enclosure services"
                                                                         : "processor",
                          d.vendor.c_str(), d.product.c_str(), d.revision.c_str());
            // snprintf cuts the line at the buffer's size when the device's texts are long. The
            // capacity is added to a string afterwards, so it is shown even then.
            std::string text = line;
            if (d.type == sim::DeviceType::Disk) text += "  " + std::to_string(mb) + " MB";
            std::cout << text << "\n";
        }
    }
}

// Gives "channel:position" pairs with a space between them, such as "0:3 1:3"; no disks give an
// empty text.
std::string DiskList(const std::vector<sim::DiskRef>& disks) {
    std::string s;
    for (auto r : disks) s += (s.empty() ? "" : " ") + std::to_string(r.channel) + ":" + std::to_string(r.position);
    return s;
}

// Prints the configuration from the bottom up: logical drives, the arrays built on them, then host
// drives, followed by enclosures and flash. Drives refer to each other by number, so roles are
// found by searching the other tables.
void ShowDrives(const sim::Controller& c) {
    for (const auto& [n, d] : c.logicalDrives) {
        const char* kind = d.kind == sim::LogicalKind::Stripe  ? "stripe"
                           : d.kind == sim::LogicalKind::Chain ? "chain"
                                                               : "disk";
        // Bit 0 is tested first, so a drive with both bits set (state 3) shows as "fault", not
        // "building".
        std::string state = (d.state & 1) ? "fault" : (d.state & 2) ? "building" : "ok";
        // Roles add up rather than exclude each other: a pool hot fix that is also listed by two
        // arrays shows all three.
        std::string role = d.poolHotFix ? "  pool hot fix" : "";
        for (const auto& [a, array] : c.arrayDrives)
            if (std::find(array.hotFix.begin(), array.hotFix.end(), n) != array.hotFix.end())
                role += "  private hot fix of array " + std::to_string(a);
        // Mirrors are linked through `next`. The master is recognised by its own test, while a
        // member is found by looking for the drive whose `next` names it, so each member shows its
        // predecessor and not the master.
        if (sim::IsMirrorMaster(c, n)) role += "  RAID-1 master of " + std::to_string(d.chainCount);
        for (const auto& [m, e] : c.logicalDrives)
            if (e.next == n) role += "  RAID-1 member after " + std::to_string(m);
        std::cout << "          logical " << n << "  " << kind << "  disks " << DiskList(d.disks) << "  \"" << d.name
                  << "\"  " << sim::LogicalCapacity(c, d) << " sectors  " << state << role << "\n";
    }
    for (const auto& [n, a] : c.arrayDrives) {
        // Indexed by the array's state, 0 to 12; "?" marks values without a name, and 8 and 10
        // both read "rebuild". The range check where the line is printed must follow the length of
        // this table.
        static const char* states[] = {"idle", "?",       "build", "?",       "ready", "?",    "fail",
                                       "?",    "rebuild", "?",     "rebuild", "?",     "error"};
        std::string comps;
        // Missing components stay in the list with a mark, so the array's full width and order
        // remain visible.
        for (uint8_t k : a.components) {
            bool lost = std::find(a.missing.begin(), a.missing.end(), k) != a.missing.end();
            comps += (comps.empty() ? "" : " ") + std::to_string(k) + (lost ? " (missing)" : "");
        }
        std::cout << "          array " << n << "  RAID-" << int(a.level) << "  components " << comps << "  \""
                  << a.name << "\"  " << sim::ArrayCapacity(c, a) << " sectors  "
                  << (a.state <= 12 ? states[a.state] : "?") << "\n";
    }
    for (const auto& [n, h] : c.hostDrives) {
        // Size 0 means the rest of the drive below: a base of 1000000 sectors and a start of 63
        // give 999937. A stored size is shown as it is.
        uint32_t size = h.size ? h.size : sim::BaseCapacity(c, h.base) - h.start;
        std::cout << "          host " << n << "  on drive " << int(h.base) << "  \"" << h.name << "\"  " << size
                  << " sectors from " << h.start << (h.foreign ? "  of another controller" : "")
                  << (h.unloaded ? "  unloaded" : "") << "\n";
    }
    for (size_t e = 0; e < c.enclosures.size(); ++e) {
        const sim::Enclosure& enc = c.enclosures[e];
        // One item a slot, in slot order, with "-" for an empty one, so an item's place in the
        // list tells its slot number.
        std::string slots;
        for (const sim::EnclosureSlot& slot : enc.slots)
            slots += std::string(slots.empty() ? "" : " ") +
                     (slot.occupied ? std::to_string(slot.channel) + ":" + std::to_string(slot.position) : "-");
        std::cout << "          enclosure " << e << "  processor " << int(enc.channel) << ":" << int(enc.position)
                  << "  slots " << slots << "\n";
    }
    for (size_t e = 0; e < c.plainEnclosures.size(); ++e) {
        const sim::PlainEnclosure& enc = c.plainEnclosures[e];
        std::string entries;
        // Each entry brings its own leading space, so the list can be joined straight to the word
        // "entries": "entries 0:3:1" is channel 0, target id 3, slot 1.
        for (const sim::PlainEnclosureEntry& k : enc.entries)
            entries +=
                " " + std::to_string(k.channel) + ":" + std::to_string(k.targetId) + ":" + std::to_string(k.slot);
        std::cout << "          enclosure without processor " << e << "  " << enc.slots << " slots  \"" << enc.vendor
                  << "\" \"" << enc.name << "\"  " << (enc.entries.empty() ? "not configured" : "entries" + entries)
                  << "\n";
    }
    if (!c.flash.Fresh()) std::cout << "          " << sim::FlashSummary(c.flash) << "\n";
}

// Who holds the controller, and until when: a console that died leaves its hold until it lapses.
void ShowHolds(const sim::Controller& c, int64_t now) {
    // A hold that expires exactly now counts as lapsed. With now at 1000, an expiry of 1060 shows
    // "60 s left" and one of 1000 shows "lapsed".
    auto until = [&](int64_t expires) {
        return "  until " + std::to_string(expires) + " (" + TimeText(expires) + ", " +
               (expires > now ? std::to_string(expires - now) + " s left" : "lapsed") + ")";
    };
    // WholeController is a special value in the drive field, so it has to be tested before the
    // field is printed as a drive number.
    auto what = [](uint16_t drive) {
        return drive == sim::WholeController ? std::string("whole controller") : "drive " + std::to_string(drive);
    };
    for (const sim::MaintenanceHold& h : c.maintenance)
        std::cout << "          maintenance  " << what(h.drive) << "  holder " << h.holder << until(h.expires) << "\n";
    for (const sim::DriverLock& l : c.locks)
        std::cout << "          lock kind " << int(l.kind) << "  " << what(l.drive) << "  holder " << l.holder
                  << until(l.expires) << "\n";
}

// The checks run from harmless to final: options, sample name, existing machine. Nothing is
// written until SeedSample, so a refused init leaves the directory's machine as it was.
int Init(const Args& a) {
    std::string sample = "default";
    bool force = false, ifMissing = false;
    for (size_t i = 0; i < a.size(); ++i) {
        // When --sample is the last word it has no name to take, fails this test and ends as an
        // unexpected word. If it is given twice, the later name wins.
        if (a[i] == "--sample" && i + 1 < a.size()) sample = a[++i];
        else if (a[i] == "--force") force = true;
        else if (a[i] == "--if-missing") ifMissing = true;
        else if (a[i] == "--help") return Usage(kUsage, 0);
        else return WrongLine("init: unexpected '" + a[i] + "'");
    }
    if (!sim::SampleText(sample)) return Fail("unknown sample '" + sample + "' (ctrlsim samples lists them)");
    // With the error code passed, a failed lookup does not throw; it reads as "no machine here",
    // and the steps below decide what may be seeded.
    std::error_code ec;
    bool exists = std::filesystem::exists(platform::machine::MachinePath(sim::MachineFileName), ec);
    std::string error;
    // Comes before the --force check, so --if-missing together with --force still leaves an
    // existing machine alone and reports success.
    if (exists && ifMissing) return 0;
    // Seeding when missing is for a new directory; a plain init is asked for and seeds.
    if (!exists && ifMissing && !sim::MachineStore::MayBecomeNewMachine(platform::machine::MachineRoot(), &error))
        return Fail(error);
    if (exists && !force)
        return Fail("a machine exists in " + platform::machine::MachineRoot().string() + "; use --force to replace it");
    if (!sim::SeedSample(sample, &error)) return Fail(error);
    std::cout << "machine seeded from sample '" << sample << "' in " << platform::machine::MachineRoot().string()
              << "\n";
    return 0;
}

int Load(const Args& a) {
    if (a.size() != 1) return Usage(kUsage, 2);
    std::string error;
    // The read is bounded by MaxTextBytes, so a wrong path to a huge file ends in an error instead
    // of filling memory.
    auto text = platform::machine::ReadWholeFile(a[0], sim::MaxTextBytes, &error);
    if (!text) return Fail(error);
    // The file name is put before the error because the text's own error may concern a place
    // inside it.
    if (!sim::SeedMachineText(*text, &error)) return Fail(a[0] + ": " + error);
    return 0;
}

int Show() {
    return ReadMachine([](const sim::Machine& m) {
        std::cout << "machine   " << platform::machine::MachineRoot().string() << "\n";
        std::cout << "platform  "
                  << (m.driver == sim::DriverKind::Win9x ? "9x (shared device \\\\.\\riruvi)"
                                                         : "nt (one device a SCSI port)")
                  << "\n";
        std::cout << "driver    version " << sim::Hex(m.driverVersion, 4) << "\n";
        // Taken once, so that the clock line and the time left on each hold refer to the same
        // moment.
        int64_t now = sim::MachineNow(m);
        std::cout << "clock     " << (m.clock.isVirtual ? "virtual" : "real") << ", " << now << " (" << TimeText(now)
                  << ")\n";
        // On NT the ports lead to the controllers, so those taken off a port would not show; they
        // get a list of their own below. With the shared device there are no ports, and the
        // controllers are listed directly.
        if (m.driver == sim::DriverKind::NT) {
            for (const auto& [port, number] : m.ports) {
                // Dereferenced without a check: a port entry must name a controller that is in the
                // machine.
                const sim::Controller* c = m.Find(number);
                // The padding keeps the controller column aligned: "port 7" with four spaces and
                // "port 12" with three are both ten characters, like "shared" and its padding.
                std::cout << "port " << port << (port < 10 ? "    " : "   ") << ControllerLine(*c) << "\n";
                ShowChannels(*c);
                ShowDrives(*c);
                ShowHolds(*c, now);
            }
            for (const auto& [number, c] : m.controllers)
                if (c.removed) std::cout << "removed " << ControllerLine(c) << "\n";
        } else {
            for (const auto& [number, c] : m.controllers) {
                std::cout << "shared    " << ControllerLine(c) << "\n";
                ShowChannels(c);
                ShowDrives(c);
                ShowHolds(c, now);
            }
        }
        if (m.controllers.empty()) std::cout << "no controllers\n";
        for (const auto& f : m.driverFaults) std::cout << "fault     " << FaultText(f) << "\n";
        for (const auto& f : m.firmwareFaults) std::cout << "fault     " << FaultText(f) << "\n";
    })
               ? 0
               : 1;
}

// Prints the text exactly as DumpMachine gives it, adding nothing, so the output can be saved and
// given to `ctrlsim load`.
int Dump() {
    std::string error;
    auto text = sim::DumpMachine(&error);
    if (!text) return Fail(error);
    std::cout << *text;
    return 0;
}

// Null for a code without a name here; the journal then prints the code in hex, so a new code is
// still readable before it is added.
const char* ControlName(uint32_t code) {
    switch (code) {
        case sim::DRV_VERSION: return "DRV_VERSION";
        case sim::DRV_CONTROLLER_INFO: return "DRV_CONTROLLER_INFO";
        case sim::DRV_CONFIG_CHANGED: return "DRV_CONFIG_CHANGED";
        case sim::DRV_SUSPEND_DRIVES: return "DRV_SUSPEND_DRIVES";
        case sim::DRV_SUSPEND_CHANNEL: return "DRV_SUSPEND_CHANNEL";
        case sim::DRV_STATISTICS: return "DRV_STATISTICS";
        case sim::DRV_FIRMWARE_COMMAND: return "DRV_FIRMWARE_COMMAND";
        case sim::DRV_READ_EVENT: return "DRV_READ_EVENT";
        case sim::DRV_LOCK: return "DRV_LOCK";
        default: return nullptr;
    }
}

int JournalCommand(const Args& a) {
    bool clear = false, raw = false;
    // The default exceeds any likely journal length, so without --last every entry is printed.
    uint64_t last = UINT32_MAX;
    for (size_t i = 0; i < a.size(); ++i) {
        // The value is parsed inside the condition, and the index moves past it only if that
        // succeeds. "--last x" therefore reports '--last' as the unexpected word.
        if (a[i] == "--clear") clear = true;
        else if (a[i] == "--raw") raw = true;
        else if (a[i] == "--last" && i + 1 < a.size() && NumberInto(a[i + 1], UINT32_MAX, last)) ++i;
        else return WrongLine("journal: unexpected '" + a[i] + "'");
    }
    std::string error;
    // Clearing wins over the other options: with --clear nothing is printed, even if --raw or
    // --last is given too.
    if (clear) return sim::ClearJournal(&error) ? 0 : Fail(error);
    auto entries = sim::ReadJournal(&error);
    if (!entries) return Fail(error);
    // Compared before subtracting, as the sizes are unsigned: 10 entries with --last 3 start at
    // index 7, and with --last 20 at 0. --last 0 starts past the end and prints nothing.
    size_t from = entries->size() > last ? entries->size() - last : 0;
    for (size_t i = from; i < entries->size(); ++i) {
        const sim::JournalEntry& e = (*entries)[i];
        std::string s = "#" + std::to_string(e.sequence) + " " + std::to_string(e.time) + " ";
        if (e.kind == sim::EntryKind::Open) {
            s += "open  " + e.device + (e.ok ? " -> handle " + std::to_string(e.handle) : " -> no such device");
        } else if (e.kind == sim::EntryKind::Close) {
            s += "close " + e.device + " handle " + std::to_string(e.handle);
        } else {
            s += "call  " + e.device + " handle " + std::to_string(e.handle) + " ";
            // Two kinds of call are spelled out, the 9x probe and the miniport call; anything else
            // shows just its I/O control code.
            if (e.ioctlCode == sim::IOCTL_PROBE_9X) {
                s += "probe controller " + std::to_string(e.controller) + " answer " + std::to_string(e.returnCode);
            } else if (e.ioctlCode == sim::IOCTL_MINIPORT) {
                const char* name = ControlName(e.controlCode);
                s += name ? name : sim::Hex(e.controlCode, 4);
                if (e.controller >= 0) s += " controller " + std::to_string(e.controller);
                // The firmware fields are shown only when the driver answered success, so a call
                // the driver turned down does not show a firmware status beside its own return
                // code.
                if (e.controlCode == sim::DRV_FIRMWARE_COMMAND && e.returnCode == sim::RC_SUCCESS) {
                    s += " class " + std::to_string(e.fwClass) + " service " + std::to_string(e.service);
                    if (e.service == sim::SVC_FIRMWARE_REQUEST)
                        s += " sub-opcode " + sim::Hex(e.subOpcode) + " address " + sim::Hex(e.addressWord);
                    s += " parameter " + sim::Hex(e.parameter) + " length " + std::to_string(e.dataLength);
                    s += " status " + sim::Hex(e.firmwareStatus, 4) + " info " + sim::Hex(e.infoWord);
                }
                // A failed call with return code 0 omits "rc", so it does not look like a driver's
                // success answer. A nonzero code is shown even when the call failed.
                if (e.ok || e.returnCode) s += " rc " + sim::Hex(e.returnCode);
            } else {
                s += "ioctl " + sim::Hex(e.ioctlCode);
            }
            s += e.ok ? "" : " CALL FAILED";
        }
        if (!e.fault.empty()) s += " [fault " + e.fault + "]";
        std::cout << s << "\n";
        if (raw && !e.input.empty()) {
            // Sixteen bytes a row, each row headed by its offset in hex: 20 input bytes give a row
            // 0000 and a row 0010 with the last four.
            for (size_t j = 0; j < e.input.size(); j += 16) {
                char line[80];
                int n = std::snprintf(line, sizeof line, "    %04zx ", j);
                // The row's heading is copied out first because `line` is used again for each
                // byte.
                std::string out(line, static_cast<size_t>(n));
                for (size_t k = j; k < j + 16 && k < e.input.size(); ++k) {
                    std::snprintf(line, sizeof line, " %02x", e.input[k]);
                    out += line;
                }
                std::cout << out << "\n";
            }
        }
    }
    return 0;
}

// --count, --controller, --code, --info, --skip after the positional arguments.
bool Filters(const Args& a, size_t from, uint32_t& count, int& controller, uint32_t* code, uint32_t* info,
             uint32_t* skip = nullptr) {
    // Each option takes the word after it: the loop steps over both.
    for (size_t i = from; i < a.size(); i += 2) {
        uint64_t v = 0;
        // An option without a value makes the whole line bad. Values taken from earlier options
        // may already be stored then, so callers must drop their results on false.
        if (i + 1 >= a.size()) return false;
        // A null `code`, `info` or `skip` means that this kind of fault does not take the option,
        // and naming it is refused like an unknown word. A count of 0 is refused too, as it would
        // describe a fault that acts on no call.
        if (a[i] == "--count" && NumberInto(a[i + 1], UINT32_MAX, v) && v > 0) count = static_cast<uint32_t>(v);
        else if (a[i] == "--controller" && NumberInto(a[i + 1], 15, v)) controller = static_cast<int>(v);
        else if (code && a[i] == "--code" && NumberInto(a[i + 1], UINT32_MAX, v)) *code = static_cast<uint32_t>(v);
        else if (info && a[i] == "--info" && NumberInto(a[i + 1], UINT32_MAX, v)) *info = static_cast<uint32_t>(v);
        else if (skip && a[i] == "--skip" && NumberInto(a[i + 1], UINT32_MAX, v)) *skip = static_cast<uint32_t>(v);
        else return false;
    }
    // No options at all is fine: the callers' defaults stay in place.
    return true;
}

int Fault(const Args& a) {
    // The same text serves both cases, but a bare `ctrlsim fault` is an incomplete line (status
    // 2), while asking for help succeeds.
    if (a.empty() || a[0] == "--help" || a[0] == "help") return Usage(kFaultUsage, a.empty() ? 2 : 0);
    const std::string& kind = a[0];
    std::string error;
    if (kind == "list") {
        return ReadMachine([](const sim::Machine& m) {
            for (const auto& f : m.driverFaults) std::cout << FaultText(f) << "\n";
            for (const auto& f : m.firmwareFaults) std::cout << FaultText(f) << "\n";
            // An unresponsive controller is held as a state of the controller, not in the two
            // fault lists, so it needs its own pass to show up here.
            for (const auto& [n, c] : m.controllers)
                if (!c.responding) std::cout << "controller " << n << " not responding\n";
        })
                   ? 0
                   : 1;
    }
    if (kind == "clear") return sim::ClearFaults(&error) ? 0 : Fail(error);
    // The word "disk" is dropped, so the command gets C CHANNEL POSITION as its first arguments.
    if (kind == "disk") return sim::DiskFaultCommand(Args(a.begin() + 1, a.end()));
    if (kind == "unresponsive") {
        uint64_t c = 0;
        if (a.size() != 2 || !NumberInto(a[1], 15, c))
            return WrongLine("fault unresponsive: expects a controller number");
        // The fields not named here keep the defaults of DriverFault; this kind takes no count or
        // control code from the command line.
        sim::DriverFault f{.kind = sim::DriverFaultKind::Unresponsive, .controller = static_cast<int>(c)};
        return sim::InjectDriverFault(f, &error) ? 0 : Fail(error);
    }
    if (kind == "firmware-status") {
        uint64_t sub = 0, status = 0;
        // The size is tested first, so the two arguments are read only when they exist. The status
        // is limited to 16 bits here, which makes the narrowing below exact.
        if (a.size() < 3 || !NumberInto(a[1], UINT32_MAX, sub) || !NumberInto(a[2], 0xFFFF, status))
            return WrongLine("fault firmware-status: expects SUBOPCODE STATUS");
        uint32_t count = 1, info = 0, skip = 0;
        // -1 means any controller; --controller replaces it with 0 to 15.
        int controller = -1;
        // Options start after the kind and its two numbers. The null stands for --code, which
        // belongs to the driver faults, so it is refused here.
        if (!Filters(a, 3, count, controller, nullptr, &info, &skip))
            return WrongLine("fault firmware-status: bad options");
        return sim::SetFirmwareStatusAfter(skip, static_cast<uint32_t>(sub), static_cast<uint16_t>(status), info, count,
                                           controller, &error)
                   ? 0
                   : Fail(error);
    }
    sim::DriverFault f;
    // Index of the first option: 1 for the kinds without a value, 2 for return-code. In
    // "return-code 5 --count 2" the 5 is at index 1 and the options start at 2.
    size_t from = 1;
    if (kind == "fail") {
        f.kind = sim::DriverFaultKind::FailCall;
    } else if (kind == "execute-then-fail") {
        f.kind = sim::DriverFaultKind::ExecuteThenFail;
    } else if (kind == "return-code") {
        uint64_t rc = 0;
        if (a.size() < 2 || !NumberInto(a[1], UINT32_MAX, rc)) return WrongLine("fault return-code: expects a value");
        f.kind = sim::DriverFaultKind::ReturnCode;
        f.returnCode = static_cast<uint32_t>(rc);
        from = 2;
    } else {
        return WrongLine("fault: unknown kind '" + kind + "' (ctrlsim fault --help)");
    }
    // The options are written straight into the fault, over its defaults. --info and --skip are
    // refused for driver faults because no place is passed for them.
    if (!Filters(a, from, f.count, f.controller, &f.controlCode, nullptr))
        return WrongLine("fault " + kind + ": bad options");
    return sim::InjectDriverFault(f, &error) ? 0 : Fail(error);
}

int Advance(const Args& a) {
    uint64_t s = 0;
    // The limit of 2^36 seconds, over two thousand years, fits a signed 64-bit value, so the cast
    // below cannot turn a large number into a step backwards.
    if (a.size() != 1 || !NumberInto(a[0], uint64_t{1} << 36, s))
        return WrongLine("advance: expects a number of seconds");
    std::string error;
    return sim::AdvanceClock(static_cast<int64_t>(s), &error) ? 0 : Fail(error);
}

int ClockCommand(const Args& a) {
    std::string error;
    // Without arguments the clock is just read, not changed.
    if (a.empty()) {
        auto now = sim::Now(&error);
        if (!now) return Fail(error);
        std::cout << *now << " (" << TimeText(*now) << ")\n";
        return 0;
    }
    if (a[0] == "real" && a.size() == 1) return sim::UseRealClock(&error) ? 0 : Fail(error);
    if (a[0] == "virtual" && a.size() <= 2) {
        int64_t t;
        if (a.size() == 2) {
            uint64_t v = 0;
            if (!NumberInto(a[1], uint64_t{1} << 40, v))
                return WrongLine("clock virtual: expects a time in seconds since 1970");
            t = static_cast<int64_t>(v);
        } else {
            // Without a time the clock is frozen at the machine's own current time, so the switch
            // itself causes no jump.
            auto now = sim::Now(&error);
            if (!now) return Fail(error);
            t = *now;
        }
        return sim::SetVirtualClock(t, &error) ? 0 : Fail(error);
    }
    return WrongLine("clock: expects real or virtual [TIME]");
}

}  // namespace

// Settles everything that can be judged from the command line alone before touching the machine
// directory, then checks the directory, then runs the command. The commands return the exit
// status.
int main(int argc, char** argv) {
    if (argc < 2) return Usage(kUsage, 2);
    std::string cmd = argv[1];
    // Holds the words after the command, so a[0] is the command's first argument. The argc test
    // above makes argv + 2 a valid start, at worst equal to the end.
    Args a(argv + 2, argv + argc);
    if (cmd == "--help" || cmd == "-h" || cmd == "help") return Usage(kUsage, 0);
    // Must list every command dispatched at the end: a name missing here is refused before its
    // branch is reached.
    static const char* const kCommands[] = {"init",  "load", "samples",    "show",    "dump", "journal", "fault",
                                            "event", "disk", "controller", "advance", "io",   "clock"};
    // A command line it does not know is a usage error, whatever the machine directory.
    if (std::find(std::begin(kCommands), std::end(kCommands), cmd) == std::end(kCommands)) {
        std::cerr << "ctrlsim: unknown command '" << cmd << "'\n";
        return Usage(kUsage, 2);
    }
    // The commands without a help text of their own answer --help with the whole usage.
    static const char* const kOwnHelp[] = {"fault", "event", "disk", "controller", "io"};
    // Answered before the directory is checked, so `ctrlsim journal --help` works without a usable
    // machine directory. It applies when help is the sole argument.
    if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h") &&
        std::find(std::begin(kOwnHelp), std::end(kOwnHelp), cmd) == std::end(kOwnHelp))
        return Usage(kUsage, 0);
    // These commands' functions take no arguments, so extra words have to be refused here or they
    // would be silently ignored.
    if ((cmd == "show" || cmd == "dump" || cmd == "samples") && !a.empty())
        return WrongLine(cmd + ": takes no arguments, not '" + a[0] + "'");
    // init and load replace the machine and its override file: only the directory must be usable.
    const bool replaces = cmd == "init" || cmd == "load";
    // `error` is filled by whichever of the two checks runs, and lives just for this statement.
    if (std::string error;
        replaces ? !platform::machine::CheckMachineRoot(error) : !platform::os::CheckMachineDirectory(error))
        return Fail(error);
    if (cmd == "init") return Init(a);
    if (cmd == "load") return Load(a);
    if (cmd == "samples") {
        for (const auto& n : sim::SampleNames()) {
            std::string name = n;
            // Pads short names to 18 columns so the descriptions line up; taking the larger of the
            // two sizes keeps a longer name from being cut.
            name.resize(std::max<size_t>(name.size(), 18), ' ');
            std::cout << name << sim::BuiltInSampleDescription(n) << "\n";
        }
        return 0;
    }
    if (cmd == "show") return Show();
    if (cmd == "dump") return Dump();
    if (cmd == "journal") return JournalCommand(a);
    if (cmd == "fault") return Fault(a);
    if (cmd == "event") return sim::EventCommand(a);
    if (cmd == "disk") return sim::DiskCommand(a);
    if (cmd == "controller") return sim::ControllerCommand(a);
    if (cmd == "advance") return Advance(a);
    if (cmd == "io") return sim::IoCommand(a);
    if (cmd == "clock") return ClockCommand(a);
    // Reached when a name is in kCommands but has no branch above; it then fails as an unknown
    // command instead of ending with success.
    std::cerr << "ctrlsim: unknown command '" << cmd << "'\n";
    return Usage(kUsage, 2);
}
