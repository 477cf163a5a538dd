// Every section of the machine file, read and written through its key table: each section
// as the writer lays it out survives a read and a write unchanged, and each section refuses a
// key given twice, an unknown key, a bad value and an over-long line with the same wording.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"
#include "simulator/text_fields.h"

namespace {

using namespace sim;

// The default sample as the writer lays it out, without its [end] line: controller 0 with
// channels 0 (disks 0:0 to 0:4, a processor at 0:5) and 1, logical drives 1 to 8, array
// drive 1, host drives 0 to 2 and port 0.
std::string BaseText() {
    // The sample is parsed and written again, so the text has the writer's layout whatever the
    // sample itself looks like. A missing or refused sample gives an empty string, which the tests
    // assert against before they use the base.
    Machine m;
    std::string error;
    const auto sample = SampleText("default");
    if (!sample || !ParseMachine(*sample, m, error)) return {};
    std::string t = WriteMachine(m);
    // The cut removes the blank line and the [end] line but keeps the newline that ends the last
    // key. Placed and BaseWith rely on this, because Placed adds its own [end].
    return t.substr(0, t.rfind("\n[end]\n"));
}

// The base with `section` (from its header line on) in place of the base's section of that
// header, or after the base's sections where it has none; `at` is where `section` starts.
std::string Placed(const std::string& base, const std::string& section, size_t& at) {
    // The header keeps its newline, so looking for [event 0 1] cannot stop at [event 0 12]. Where
    // `section` holds several headers, the first one alone decides what is replaced.
    const std::string header = section.substr(0, section.find('\n') + 1);
    // The newline in front ties the match to the start of a line.
    const size_t from = base.find("\n" + header);
    if (from == std::string::npos) {
        // One newline goes between the base and the section as the blank line the writer puts
        // there, hence the 1 added to the offset.
        at = base.size() + 1;
        return base + "\n" + section + "\n[end]\n";
    }
    at = from + 1;
    // The search starts at the header's own bracket, so the next "\n[" belongs to the following
    // section. The rest of the base then begins with its blank line, and the replaced section
    // keeps the writer's spacing.
    const size_t to = base.find("\n[", at);
    return base.substr(0, at) + section + (to == std::string::npos ? "" : base.substr(to)) + "\n[end]\n";
}

int LineOf(const std::string& text, size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// One round trip case. `text` may hold several sections that depend on each other, and `before`
// stays empty for cases the plain base can carry.
struct SectionCase {
    const char* name;
    std::string text;         // sections as the writer lays them out, from their header line on
    std::string before = {};  // a section the base needs changed first
};

// Each section kind with values that differ from a new record's wherever the writer leaves
// a key out otherwise, so that every key is written.
std::vector<SectionCase> WrittenSections() {
    // 144 hexadecimal digits make the 72 bytes of a cache set record.
    const std::string record72(144, 'a');
    return {
        {"machine",
         "[machine]\nplatform = nt\ndriver_version = 0x0105\njournal_limit = 77\nclock = virtual\ntime = 123456\n"
         "clock_offset = -20\nport_arrivals = 3\n"},
        {"machine, real clock",
         "[machine]\nplatform = nt\ndriver_version = 0x0203\njournal_limit = 4096\nclock = real\n"},
        {"port", "[port 0]\ncontroller = 0\ninstance = 2\n",
         "[machine]\nplatform = nt\ndriver_version = 0x0203\njournal_limit = 4096\nclock = real\nport_arrivals = 2\n"},
        {"events", "[events]\nnext = 9\nlimit = 64\n"},
        {"array_state",
         "[array_state 0 1]\nverify_state = 2\nflags = 25\nparity_faults = 3\nparity_errors = 4\n"
         "size_limit = 1000\nnew_host_drive = 9\nbuild_after_expand = 1\n"},
        {"drive_admin", "[drive_admin 0]\nunloaded = 1 2\nused_capacity = 3:5000 4:6000\n"},
        {"io",
         "[io 0]\nstamp_period = 1000\ncontroller = 1 2 3 4\nhost_0 = 5 6 7 8\nlogical_1 = 1 0 8 0\n"
         "device_0_1 = 0 1 0 8\n"},
        {"driver_queue",
         "[driver_queue 0]\nseen_requests = 10\nseen_blocks = 20\nmax_io = 1\nmax_queue = 2\nmax_busy = 3\n"
         "max_sg = 4\n"},
        {"enclosure",
         "[enclosure 0 0]\ndevice = 0:5\nidentity = 0x5AFE0001\nslots = 0:0 0:1 0:2 0:3 0:4 -\n"
         "slot_ids = - - - - - 9\npower_supplies = 1 2\nfans = 1 0 3\ntemperatures = 25 -3\ndoor_lock = yes\n"
         "alarm = no\ndoor_locked = 1\nalarm_on = 2\n"},
        {"plain_enclosure",
         "[plain_enclosure 0 0]\nslots = 8\nvendor = \"VENDOR\"\nname = \"SHELF \\\"A\\\"\"\nentries = 1:2:3 0:9:0\n"},
        {"job", "[job 0 0]\nkind = surface_check\ntarget = 1\nstart = 100\nseconds = 50\nphase = 1\nvalue = 2\n"},
        {"message", "[message 0]\nkind = 3\nsource = \"SRC\"\ntext = \"a text\"\n"},
        {"message_cursor", "[message_cursor 0]\ncursor = 1\n"},
        {"lock and maintenance",
         "[lock 0 0]\nkind = 3\ndrive = 2\nholder = 10\nexpires = 500\n\n[lock 0 1]\nkind = 2\nholder = 11\n"
         "expires = 600\n\n[maintenance 0 0]\ndrive = 4\nholder = 12\nexpires = 700\n\n[maintenance 0 1]\n"
         "holder = 13\nexpires = 800\n"},
        {"hot_plug",
         "[hot_plug 0]\npaused = 1\nexpected = 1:9\nexpected_drive = 3\nsuspended_drives = 1\n"
         "suspended_channels = 0 2\nbypass_new = 1\nbypassed = 0:4 1:7\n"},
        {"plugged",
         "[plugged 0 0]\nchannel = 1\ntarget = 9\nlun = 1\nvendor = \"A\"\nproduct = \"B\"\nrevision = \"C\"\n"
         "serial = \"D\"\ncapacity = 1000\nblock_size = 1024\n"},
        {"device_state",
         "[device_state 0 0 1]\npresent = no\nlocked = yes\nremovable = 0x05\nwrite_protected = yes\n"
         "used_elsewhere = yes\nsurface_ran = yes\nsurface_completion = 3\nsurface_word = 4\n"},
        {"settings_store and cache_set",
         "[settings_store 0]\nneeds_preparation = yes\nprepared = yes\n\n[cache_set 0 51]\nrecord = " + record72 +
             "\n"},
        {"flash",
         "[flash 0]\nhandle = 3\nnext_handle = 4\nareas_open = 1 2\nprogrammed = 5\naccess_programmed = 1\n"
         "board_row = 6\nmain_size = 0x40000\nmain_base = 0x10000\nsecond_store = 0x1234\nsecond_base = 0x200000\n"
         "extension_kb = 64\nfail_write_in = 7\nfail_status = 0x0009\nbad_sum_read_in = 8\nsecond_size = 16\n"
         "\n[flash_bytes 0]\n0x00000010 = 0011ff\n\n[flash_loaded 0]\n0x00000000 = 22\n\n[flash_held 0 13]\n"
         "size = 8\n0x00000001 = 3344\n\n[flash_second 0]\n0x00000004 = 55\n"},
        {"event_ring and event",
         "[event_ring 0]\ncursor_1 = 1\ncursor_2 = 2\ncursor_4 = 3\n\n[event 0 1]\nfirst_time = 5\ntime = 6\n"
         "record = 0102\n",
         "[events]\nnext = 9\nlimit = 64\n"},
        {"driver_fault",
         "[driver_fault]\nkind = return_code\ncount = 4\nreturn_code = 0x1234\ncontroller = 0\ncontrol_code = 0x4C0E\n"
         "\n[driver_fault]\nkind = fail\ncount = 1\n"},
        {"firmware_status",
         "[firmware_status]\nsub_opcode = 0x10000012\nstatus = 0xFFF4\ninfo = 0x99\ncount = 2\ncontroller = 0\n"
         "skip = 1\n\n[firmware_status]\nsub_opcode = 0x5\nstatus = 0x0001\ninfo = 0x0\ncount = 1\n"},
    };
}

// The base with `before` placed first, where a section needs it.
std::string BaseWith(const std::string& base, const std::string& before) {
    // With nothing to place, the base passes through unchanged. Otherwise the [end] that Placed
    // added is cut off again, so the result can be given to Placed a second time.
    if (before.empty()) return base;
    size_t at = 0;
    const std::string start = Placed(base, before, at);
    return start.substr(0, start.rfind("\n[end]\n"));
}

TEST(SectionKeys, EachSectionSurvivesAReadAndAWrite) {
    const std::string base = BaseText();
    ASSERT_FALSE(base.empty());
    for (const SectionCase& c : WrittenSections()) {
        SCOPED_TRACE(c.name);
        Machine m;
        std::string error;
        size_t at = 0;
        // `before` goes in first, because the section under test is then looked up in the changed
        // text.
        const std::string start = BaseWith(base, c.before);
        ASSERT_TRUE(ParseMachine(Placed(start, c.text, at), m, error)) << error;
        const std::string written = WriteMachine(m);
        // The expected text must be followed directly by a blank line and the next header, so an
        // extra key at the end of the section fails the test too. For the last section, [end]
        // serves as that next header.
        EXPECT_NE(written.find("\n" + c.text + "\n["), std::string::npos) << written;
        Machine again;
        ASSERT_TRUE(ParseMachine(written, again, error)) << error;
        // The second write must equal the first one completely, which covers the base's other
        // sections as well as the one under test.
        EXPECT_EQ(WriteMachine(again), written);
    }
}

// A section with one good key line and one line whose value the key refuses.
struct MalformedCase {
    const char* header;       // "[name args]"
    std::string good;         // "key = value", accepted
    const char* bad;          // "key = value" of another key, refused
    const char* why;          // what the refusal of `bad` says
    std::string before = {};  // a section the base needs first
};

std::vector<MalformedCase> MalformedCases() {
    // The full 72 bytes, so this line is accepted and the short record in the same case is what
    // gets refused.
    const std::string record72 = "record = " + std::string(144, '0');
    return {
        {"[machine]", "platform = nt", "clock = sundial", "'clock' expects real or virtual, not 'sundial'"},
        {"[port 0]", "controller = 0", "instance = -1", "'instance' expects a number from 0 to 4294967295, not '-1'"},
        {"[controller 1]", "type = 0xFE", "raid0 = 256", "'raid0' expects a number from 0 to 255, not '256'"},
        {"[channel 0 2]", "kind = scsi", "own_id = 128", "'own_id' expects a number from 0 to 127, not '128'"},
        {"[device 0 1 4]", "type = disk", "initialized = maybe", "'initialized' expects yes or no, not 'maybe'"},
        {"[logical 0 20]", "kind = disk", "disks = 0", "'disks' expects channel:position pairs, not '0'"},
        {"[array 0 2]", "level = 5", "components = x", "'components' expects up to 34 drive numbers, not 'x'"},
        {"[host 0 5]", "base = 7", "name = noquotes",
         "'name' expects a quoted text of at most 8 characters, not 'noquotes'"},
        {"[driver_fault]", "kind = fail", "count = x", "'count' expects a number from 0 to 4294967295, not 'x'"},
        {"[firmware_status]", "sub_opcode = 0x5", "status = 0x10000",
         "'status' expects a number from 0 to 65535, not '0x10000'"},
        {"[events]", "next = 1", "limit = 0", "'limit' expects a number from 1 to 256, not '0'"},
        {"[event_ring 0]", "cursor_1 = 1", "cursor_2 = x", "'cursor_2' expects a number from 0 to 4294967294, not 'x'"},
        {"[event 0 1]", "time = 5", "record = zz", "'record' expects at most 286 bytes in hexadecimal, not 'zz'"},
        {"[array_state 0 1]", "verify_state = 2", "flags = 2", "'flags' expects "},
        {"[drive_admin 0]", "unloaded = 1", "used_capacity = 3", "'used_capacity' expects drive:sectors"},
        {"[io 0]", "controller = 1 2 3 4", "host_0 = 1 2", "'host_0' expects four counts, not '1 2'"},
        {"[driver_queue 0]", "max_io = 1", "max_sg = 65536", "'max_sg' expects a number from 0 to 65535, not '65536'"},
        {"[enclosure 0 0]", "device = 0:5", "alarm = loud", "'alarm' expects yes or no, not 'loud'"},
        {"[plain_enclosure 0 0]", "slots = 8", "entries = 1:2",
         "'entries' expects channel:target id:slot for each entry, not '1:2'"},
        {"[job 0 0]", "kind = surface_check", "seconds = 0",
         "'seconds' expects a number from 1 to 4294967295, not '0'"},
        {"[message 0]", "kind = 3", "source = x", "'source' expects a quoted text of at most "},
        {"[message_cursor 0]", "cursor = 1", "cursor = x", "'cursor' expects a number from 0 to "},
        {"[lock 0 0]", "kind = 1", "drive = 255", "'drive' expects a drive number from 0 to 254, not '255'"},
        {"[maintenance 0 0]", "holder = 1", "expires = soon", "'expires' expects a number"},
        {"[hot_plug 0]", "paused = 1", "expected = 9", "'expected' expects channel:id, not '9'"},
        {"[plugged 0 0]", "channel = 1", "lun = 8", "'lun' expects a number from 0 to 7, not '8'"},
        {"[device_state 0 0 1]", "present = no", "locked = x", "'locked' expects yes or no, not 'x'"},
        {"[settings_store 0]", "prepared = yes", "needs_preparation = maybe",
         "'needs_preparation' expects yes or no, not 'maybe'"},
        {"[cache_set 0 51]", record72, "record = 00", "'record' expects 72 bytes in hexadecimal, not '00'"},
        {"[flash 0]", "programmed = 1", "board_row = 256", "'board_row' expects a number from 0 to 255, not '256'"},
        {"[drive_admin 0]", "used_capacity = 3:5000", "unloaded = 1 9",
         "'unloaded' expects host drive numbers ('9' is no host drive of this controller), not '1 9'"},
        {"[hot_plug 0]", "expected = 1:9", "suspended_drives = 1 7",
         "'suspended_drives' expects host drive numbers ('7' is no host drive of this controller), not '1 7'"},
        {"[flash_held 0 13]", "size = 8", "size = 0", "'size' expects a number from 1 to 8192, not '0'"},
    };
}

// The name of a section header: "[name args]" -> "name".
std::string NameOf(const std::string& header) { return header.substr(1, header.find_first_of(" ]") - 1); }

// Expects the parse to fail with a message that names the line holding offset `lineAt` and
// contains `why`. The offset must point at the start of the offending line, since the expected
// number is worked out from it.
void ExpectRefusal(const std::string& text, size_t lineAt, const std::string& why) {
    Machine m;
    std::string error;
    EXPECT_FALSE(ParseMachine(text, m, error)) << text.substr(lineAt);
    // Finding the prefix at position 0 means the message begins with the line number, not just
    // that it mentions it somewhere.
    EXPECT_EQ(error.rfind("line " + std::to_string(LineOf(text, lineAt)) + ": ", 0), 0u) << error;
    // `why` may be just part of the message, which lets a case leave out a limit or the tail of a
    // wording.
    EXPECT_NE(error.find(why), std::string::npos) << error;
}

TEST(SectionKeys, EverySectionRefusesMalformedLinesAlike) {
    const std::string base = BaseText();
    ASSERT_FALSE(base.empty());
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.header);
        const std::string header = c.header;
        // The section with `first` and then `line`; `lineAt` is where `line` starts.
        auto with = [&](const std::string& first, const std::string& line, size_t& lineAt) {
            const std::string text =
                Placed(base, header + "\n" + first + (first.empty() ? "" : "\n") + line + "\n", lineAt);
            // Placed reports where the header starts; this moves the offset past the header and
            // the optional first line, each with its newline. For [events] and "next = 1" that is
            // 8 + 1 + 8 + 1 = 18 characters.
            lineAt += header.size() + 1 + (first.empty() ? 0 : first.size() + 1);
            return text;
        };
        size_t at = 0;
        // The key is what stands before the first space of the good line.
        const std::string key = c.good.substr(0, c.good.find(' '));
        // The same good line stands twice, so the refusal belongs to the second one and the first
        // is on the line directly above, hence the line number less one in the expected text.
        std::string text = with(c.good, c.good, at);
        ExpectRefusal(text, at,
                      "'" + key + "' given twice (first on line " + std::to_string(LineOf(text, at) - 1) + ")");

        // The good line stays in front, so the refusal has to come from the unknown key and from
        // its own line.
        text = with(c.good, "no_such_key = 1", at);
        ExpectRefusal(text, at, "unknown key 'no_such_key' in [" + NameOf(header) + "]");

        // The bad line stands alone here. Some cases, such as cursor and size, use one key for
        // both lines, and with the good line in front the repeated key could be refused before the
        // value is looked at.
        text = with("", c.bad, at);
        ExpectRefusal(text, at, c.why);

        // The value alone has MaxLineBytes characters, so key, equals sign and quotes push the
        // line over the limit. The key is also a repeat of the good one, so the length has to be
        // refused before the repeat is noticed.
        text = with(c.good, key + " = \"" + std::string(MaxLineBytes, 'x') + "\"", at);
        ExpectRefusal(text, at, "line longer than " + std::to_string(MaxLineBytes) + " bytes");
    }
}

// Lines keyed by offset refuse a byte an earlier line of the section gave, at the later line.
TEST(SectionKeys, ByteLinesRefuseAByteGivenBefore) {
    const std::string base = BaseText();
    ASSERT_FALSE(base.empty());
    // Gives the areas a size for the two cases that are read with this section in front of them.
    const std::string flash = "[flash 0]\nmain_size = 0x100\nsecond_size = 16\n";
    const struct {
        std::string head;  // the header and the lines before the two that overlap
        std::string before;
    } cases[] = {
        {"[flash_bytes 0]\n", ""},
        {"[flash_loaded 0]\n", flash},
        {"[flash_held 0 13]\nsize = 8\n", ""},
        {"[flash_second 0]\n", flash},
    };
    // Each case gets the same two lines after its head, so the four kinds of section must word the
    // refusal alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        size_t at = 0;
        // Two bytes from offset 1 fill offsets 1 and 2, and the second line then gives offset 2
        // again.
        const std::string text = Placed(BaseWith(base, c.before), c.head + "0x00000001 = 1122\n0x00000002 = 33\n", at);
        // Skipping the head and the whole first line leads to the start of the overlapping line,
        // which is the one the message has to name.
        ExpectRefusal(text, at + c.head.size() + std::string("0x00000001 = 1122\n").size(),
                      "'0x00000002' expects bytes not given twice, not '33'");
    }
}

}  // namespace
