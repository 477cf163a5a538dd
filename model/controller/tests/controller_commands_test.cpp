// Controller commands: alarm, cache and non-build mode, channel and id rescans, free ids,
// the enclosure tables, and the enclosure status values with their temperatures.

#include <gtest/gtest.h>
#include <algorithm>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/devices/enclosure_status.h"
#include "model/testing/config_sim_fixture.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::GetU32;
using ctrlaccess::PutU16;
using ctrlaccess::PutU32;

// Runs a CController against scripted firmware answers. Tests call Use first, add devices by hand
// where they need them, then run one command and check the requests logged.
class ControllerCommandsTest : public ScriptedFixture {
protected:
    // The order matters: default answers go in first so that `change` can replace them, and the
    // script is installed before the controller is constructed, because the constructor already
    // talks to it.
    template <class Change>
    void Use(uint8_t minor, Change change) {
        ControllerScript script;
        // Major 2 in the high byte, the minor in the low one: minor 22 gives 0x0216.
        script.firmwareVersion = 0x0200u | minor;
        ScriptedController c = BuildController(script);
        for (uint32_t op : {0x20000014u, 0x74u, 0x17u, 0x5u, 0x20020u, 0x20024u, 0x20025u})
            c.answers[Firmware(op)] = Reply({});
        c.answers[Firmware(0x16)] = Reply({1});
        change(c);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        // Drops the requests of the construction, so that a test counts only those of its own
        // command.
        ScriptedTransport::ClearLog();
    }
    void Use(uint8_t minor) {
        Use(minor, [](ScriptedController&) {});
    }
    // Puts a device straight into the controller's list, without a scan or a request.
    CDevice& AddDevice(int32_t channel, int32_t id, int32_t lun) {
        CDevice& d = controller_->devices.emplace_back();
        d.channel = channel;
        d.targetId = id;
        d.lun = lun;
        return d;
    }

    std::unique_ptr<CController> controller_;
};

TEST_F(ControllerCommandsTest, RescanChannelBelowX23ProbesEveryFreePositionButTheOwnId) {
    Use(22);
    // Byte 17 is channel 1's own-id byte. The termination bit is set so that a rescan using the
    // whole byte, 0x87, instead of id 7 would fail.
    controller_->settings.SetU8(16 + 1, 0x80 | 7);  // own id 7 on channel 1, termination on
    AddDevice(1, 3, 0);
    AddDevice(1, 3, 1);
    AddDevice(0, 4, 0);  // another channel: no effect
    ASSERT_TRUE(controller_->RescanChannel(1, false));
    const auto probes = RequestsOf(Firmware(0x20000014));
    // 128 ids less the own one, eight luns each, less the two known devices: 1014 probes.
    EXPECT_EQ(probes.size(), 127u * 8 - 2);
    EXPECT_TRUE(RequestsOf(Firmware(0x74)).empty());
    for (const auto& p : probes) {
        ASSERT_EQ(p.data.size(), 4u);
        EXPECT_EQ(p.data[0], 1);
        EXPECT_NE(p.data[1], 7) << "the controller's own id is not probed";
        EXPECT_FALSE(p.data[1] == 3 && p.data[2] < 2) << "known devices are not probed";
        // The low 16 bits are all ones on top of the channel's address, whatever id the probe is
        // for.
        EXPECT_EQ(p.address, ScriptedChannelAddress(1) | 0xFFFF) << "at the channel's address";
    }
}

TEST_F(ControllerCommandsTest, RescanChannelFromX23IsOneRequest) {
    Use(23);
    ASSERT_TRUE(controller_->RescanChannel(1, false));
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x74)}));
    // The id byte is 255 where RescanId puts a single id, so one request covers the channel.
    EXPECT_EQ(RequestsOf(Firmware(0x74))[0].data, (std::vector<uint8_t>{1, 255, 0, 0}));
}

TEST_F(ControllerCommandsTest, RescanIdProbesTheLunsWithoutADevice) {
    struct Case {
        uint8_t minor;
        uint32_t op;
    };
    // The same rescan goes out under a different operation on each side of x.23, but with the same
    // luns.
    for (const Case& k : {Case{22, 0x20000014}, Case{23, 0x74}}) {
        Use(k.minor);
        // The device at lun 2 takes one of the eight luns, which leaves seven probes.
        AddDevice(0, 5, 2);
        ASSERT_TRUE(controller_->RescanId(0, 5, false));
        const auto probes = RequestsOf(Firmware(k.op));
        ASSERT_EQ(probes.size(), 7u) << int{k.minor};
        std::vector<uint8_t> luns;
        for (const auto& p : probes) {
            EXPECT_EQ(p.data[1], 5);
            luns.push_back(p.data[2]);
        }
        EXPECT_EQ(luns, (std::vector<uint8_t>{0, 1, 3, 4, 5, 6, 7}));
        // Takes the transport away before the next round's Use installs another.
        ScriptedTransport::Uninstall();
    }
}

TEST_F(ControllerCommandsTest, RescansRefuseChannelsAndIdsOutsideTheController) {
    Use(23);
    // Each pair is just outside one limit: the scripted controller has channels 0 and 1, and ids
    // run from 0 to 127.
    for (const auto& [channel, id] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 128}}) {
        EXPECT_FALSE(controller_->RescanId(channel, id, false));
        EXPECT_EQ(controller_->status, AbsResult(ABS_INVALID_PARAMETER));
    }
    EXPECT_FALSE(controller_->RescanChannel(2, false));
    // The arguments are checked before anything is sent, so even the refused calls leave the log
    // empty.
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
}

TEST_F(ControllerCommandsTest, RefusedProbeDoesNotStopTheChannelRescanButIsReported) {
    Use(22, [](ScriptedController& c) {
        c.answers[Firmware(0x20000014)] = [](const ScriptedRequest& r, std::span<uint8_t>, uint32_t&) {
            // Only id 20 is refused; the rest of the channel answers 0.
            return r.data[1] == 20 ? ctrlaccess::ResultCode{0x01000007} : ctrlaccess::ResultCode{0};
        };
    });
    EXPECT_FALSE(controller_->RescanChannel(0, false));
    // The successful probes of the other ids must not overwrite the refusal in `status`.
    EXPECT_EQ(controller_->status, 0x01000007u);
    // Id 20 stops after its first lun; every other id but the own one (0) gets all eight.
    EXPECT_EQ(RequestsOf(Firmware(0x20000014)).size(), 126u * 8 + 1);
}

// Presence answers: byte 3 set for id 2, clear for id 4.
Answer Presence() {
    // Both answers succeed, so a device counts as absent by the byte alone and not by an error.
    return [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        data[3] = r.data[1] == 2 ? 1 : 0;
        return ctrlaccess::ResultCode{0};
    };
}

// Only a device on the asked channel, at lun 0, within the ids examined and answering as present
// takes its id. Each device added below but the first misses one of these conditions.
TEST_F(ControllerCommandsTest, FreeIdsClearTheIdsOfPresentDevices) {
    Use(22, [](ScriptedController& c) { c.answers[Firmware(0x20000025)] = Presence(); });
    AddDevice(0, 2, 0);
    AddDevice(0, 4, 0);   // known but not present: free
    AddDevice(0, 9, 1);   // not at lun 0: free
    AddDevice(1, 5, 0);   // other channel
    AddDevice(0, 20, 0);  // beyond the ids examined
    FreeIdRecord r;
    r.setChannel(0);
    r.setExamined(16);
    ASSERT_TRUE(controller_->GetFreeIds(r));
    // The loop runs past the 16 examined ids: those beyond stay free as well.
    for (size_t id = 0; id < 128; ++id) EXPECT_EQ(r.IsFree(id), id != 2) << id;
    EXPECT_TRUE(RequestsOf(Firmware(0x75)).empty()) << "no id map below x.23";
    // Ids 2 and 4 are asked about; the other three devices are ruled out without a request.
    EXPECT_EQ(RequestsOf(Firmware(0x20000025)).size(), 2u);
}

TEST_F(ControllerCommandsTest, FreeIdsFromX23StartFromTheControllersMap) {
    Use(23, [](ScriptedController& c) {
        c.answers[Firmware(0x20000025)] = Presence();
        std::vector<uint8_t> map(20, 0xFF);
        // If the answer's first four bytes were copied too, the channel checked below would read
        // 0xEE instead of 0.
        map[0] = 0xEE;       // the head is not taken
        // The bitmap starts at byte 4 with the lowest bit first, so 0xFE clears id 0.
        map[4] = 0xFE;       // id 0 in use
        // Byte 15 of the map, bit 7: 15 x 8 + 7 = 127.
        map[4 + 15] = 0x7F;  // id 127 in use
        c.answers[Firmware(0x75)] = Reply(map);
    });
    AddDevice(0, 2, 0);
    FreeIdRecord r;
    r.setChannel(0);
    r.setExamined(200);  // at most 128
    ASSERT_TRUE(controller_->GetFreeIds(r));
    EXPECT_EQ(r.channel(), 0);
    // Ids 0 and 127 come from the map, id 2 from the presence answer: both sources are combined.
    for (size_t id = 0; id < 128; ++id) EXPECT_EQ(r.IsFree(id), id != 0 && id != 2 && id != 127) << id;
}

TEST_F(ControllerCommandsTest, FreeIdsWithARefusedMapStartAllFree) {
    // The map is only a starting point, so its refusal does not fail the call.
    Use(23, [](ScriptedController& c) { c.answers[Firmware(0x75)] = Fail(0x01000007); });
    FreeIdRecord r;
    r.setExamined(128);
    EXPECT_TRUE(controller_->GetFreeIds(r));
    for (size_t id = 0; id < 128; ++id) EXPECT_TRUE(r.IsFree(id)) << id;
}

TEST_F(ControllerCommandsTest, AlarmAndNonBuildMode) {
    Use(33, [](ScriptedController& c) { c.answers[Firmware(0x6E)] = Reply({1, 0, 0, 0, 0, 0, 0, 0, 0, 1}); });
    bool on = false;
    ASSERT_TRUE(controller_->GetAlarm(on));
    EXPECT_TRUE(on);
    ASSERT_TRUE(controller_->SetAlarm(false));
    EXPECT_EQ(RequestsOf(Firmware(0x17))[0].data, std::vector<uint8_t>{0});

    ScriptedTransport::ClearLog();
    ASSERT_TRUE(controller_->SetNonBuildMode(true));
    const auto set = RequestsOf(Firmware(0x6E));
    ASSERT_GE(set.size(), 2u) << "the set, then the refresh's read";
    // The log was emptied before the call, so the first entry is the set itself.
    EXPECT_EQ(set[0].data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));

    ScriptedTransport::ClearLog();
    ASSERT_TRUE(controller_->SetCacheMode(false, true));
    const auto parameters = RequestsOf(Firmware(0x5));
    ASSERT_EQ(parameters.size(), 1u);
    ASSERT_EQ(parameters[0].data.size(), 12u);
    // Three words: the parameter word, then the cache flag (0) and the delayed write flag (1). The
    // two arguments differ so that swapped flags would show.
    EXPECT_EQ(GetU32(parameters[0].data, 0), controller_->parameterWord);
    EXPECT_EQ(GetU32(parameters[0].data, 4), 0u);
    EXPECT_EQ(GetU32(parameters[0].data, 8), 1u);
    // Entry 0 is the parameter request, so the reread has to follow it directly.
    EXPECT_EQ(Keys()[1], Direct(ctrlaccess::REQ_DRIVER_VERSION)) << "then the description is read again";
}

TEST_F(ControllerCommandsTest, EnclosureTablesKeepTheResult) {
    Use(33, [](ScriptedController& c) { c.answers[Firmware(0x20025)] = Fail(0x01000009); });
    EXPECT_FALSE(controller_->RemoveEnclosureConfig(3));
    EXPECT_EQ(controller_->status, 0x01000009u);
    EXPECT_EQ(RequestsOf(Firmware(0x20025))[0].data, std::vector<uint8_t>{3});
    std::vector<uint8_t> data(48, 0);
    // This success puts `status` back to 0: it tells of the latest command, not of the earlier
    // failure.
    EXPECT_TRUE(controller_->WriteEnclosureSlots(data));
    EXPECT_EQ(controller_->status, 0u);
    EXPECT_EQ(RequestsOf(Firmware(0x20024))[0].data.size(), 48u);
}

TEST(Temperature, FahrenheitRoundsToTheNearestDegreeOnBothSidesOfZero) {
    struct Case {
        int32_t celsius;
        int32_t fahrenheit;
    };
    for (const Case& k : {Case{25, 77}, Case{26, 79}, Case{0, 32}, Case{100, 212}, Case{-1, 30}, Case{-2, 28},
                          Case{-10, 14}, Case{-17, 1}, Case{-18, 0}, Case{-40, -40}, Case{-273, -459}, Case{37, 99},
                          Case{32767, 59013}, Case{-32768, -58950}}) {
        EXPECT_EQ(CelsiusToFahrenheit(k.celsius), k.fahrenheit) << k.celsius;
    }
}

// Scripts the enclosure's status pages and a matching configuration, so that a test can change the
// configuration afterwards without touching the answers.
class EnclosureStatusTest : public ScriptedFixture {
protected:
    // Pages answered from the enclosure's state; `alarm`, `door` presence from `config`.
    void Use(const std::vector<int16_t>& temperatures) {
        ScriptedController c = BuildController();
        c.answers[Firmware(0x20002)] = [temperatures](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
            // A request must carry the enclosure's address in bytes 0 to 3 and 12 in byte 9;
            // anything else is refused, so a wrongly built request fails the read.
            if (GetU32(r.data, 0) != kAddress || r.data[9] != 12) return ctrlaccess::ResultCode{0x01000006};
            // The page's own content starts after twelve bytes of the answer.
            auto answer = data.subspan(12);
            // Byte 8 is the page: 0 alarm, 1 door, 4 power supplies, 5 fans, 6 temperatures.
            switch (r.data[8]) {
                case 0: answer[0] = 1; break;
                case 1: answer[0] = 0; break;
                case 4:
                    answer[0] = 0;
                    answer[1] = 1;
                    break;
                case 5:
                    answer[0] = 2;
                    answer[1] = 5;
                    break;
                case 6:
                    for (size_t i = 0; i < temperatures.size(); ++i) {
                        // Three bytes a sensor: the signed reading in two, then a byte that the
                        // reader passes on as it is.
                        PutU16(answer, 3 * i, static_cast<uint16_t>(temperatures[i]));
                        answer[3 * i + 2] = static_cast<uint8_t>(i);
                    }
                    // The enclosure temperature follows the last sensor, so its place depends on
                    // the sensor count: byte 9 for three sensors.
                    answer[3 * temperatures.size()] = 9;
                    break;
                default: return ctrlaccess::ResultCode{0x01000006};
            }
            return ctrlaccess::ResultCode{0};
        };
        InstallControllers({c});
        config_.SetU8(5, 2);
        config_.SetU8(6, 2);
        // Kept equal to the number of readings in page 6. Bytes 8 and 9 say that the alarm and the
        // door are present.
        config_.SetU8(7, static_cast<uint8_t>(temperatures.size()));
        config_.SetU8(8, 1);
        config_.SetU8(9, 1);
    }

    static constexpr uint32_t kAddress = 0x00310000;
    EnclosureConfig config_;
};

TEST_F(EnclosureStatusTest, ValuesInOrderWithBothTemperatureScales) {
    Use({25, -1, -17});
    // Alarm and door, two power supplies, two fans, the enclosure temperature and three values for
    // each of three sensors: 16.
    ASSERT_EQ(EnclosureStatusCount(config_), 2u + 2 + 2 + 1 + 9);
    // The filler is no expected value, so a slot left unwritten shows up.
    std::vector<int32_t> out(EnclosureStatusCount(config_), -99);
    size_t written = 0;
    ASSERT_EQ(ReadEnclosureStatusValues(0, kAddress, config_, out, written), 0u);
    EXPECT_EQ(written, out.size());
    // The enclosure temperature comes before the sensors here, though it ends the page. Each
    // sensor gives Celsius, Fahrenheit and its third byte.
    EXPECT_EQ(out, (std::vector<int32_t>{1, 1,       // alarm, door lock + 1
                                         0, 1,       // power supplies
                                         2, 3,       // fans, 5 taken as 3
                                         9,          // enclosure temperature
                                         25, 77, 0,  //
                                         -1, 30, 1,  //
                                         -17, 1, 2}));
}

TEST_F(EnclosureStatusTest, AbsentAlarmAndDoorAreNotAsked) {
    Use({20});
    config_.SetU8(8, 0);
    config_.SetU8(9, 0);
    std::vector<int32_t> out(EnclosureStatusCount(config_));
    size_t written = 0;
    ASSERT_EQ(ReadEnclosureStatusValues(0, kAddress, config_, out, written), 0u);
    // An absent part still fills its slot, so the values after it keep their places.
    EXPECT_EQ(out[0], ENCLOSURE_NO_ALARM);
    EXPECT_EQ(out[1], ENCLOSURE_NO_DOOR);
    for (const auto& r : RequestsOf(Firmware(0x20002))) EXPECT_GE(r.data[8], 4) << "page " << int{r.data[8]};
}

// The controller's counts may say more than the caller made room for.
TEST_F(EnclosureStatusTest, CountsLargerThanTheCallersArrayAreClamped) {
    Use({25, 26, 27, 28});
    // The four sensors would need 19 values. Room 0 takes none, 3 ends within the power supplies
    // and 8 after the first value of the first sensor.
    for (const size_t room : {size_t{0}, size_t{3}, size_t{8}}) {
        // Four extra values behind the room catch a write past its end.
        std::vector<int32_t> buffer(room + 4, -7);
        // Starts at a wrong number, so that the call must set it even when there is no room.
        size_t written = 99;
        ASSERT_EQ(ReadEnclosureStatusValues(0, kAddress, config_, std::span(buffer).first(room), written), 0u);
        EXPECT_EQ(written, room);
        for (size_t i = room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], -7) << "past the room at " << i;
    }
}

TEST_F(EnclosureStatusTest, AFailingPageEndsTheRead) {
    Use({25});
    config_.SetU8(5, 0);
    ScriptedController failing = BuildController();
    failing.answers[Firmware(0x20002)] = Fail(0x01000006);
    // The script installed by Use goes first, then the refusing one takes its place; the
    // configuration stays.
    ScriptedTransport::Uninstall();
    InstallControllers({failing});
    std::vector<int32_t> out(16);
    size_t written = 0;
    EXPECT_EQ(ReadEnclosureStatusValues(0, kAddress, config_, out, written), 0x01000006u);
    // A single request shows that no further page is asked after the refusal.
    EXPECT_EQ(RequestsOf(Firmware(0x20002)).size(), 1u);
}

// The simulated controller keeps the alarm, the cache mode and the non-build mode; the
// machine it writes back shows them.
using CommandsSimTest = ConfigSimFixture;

// The value of `key` in the section of controller 0 of the machine's dump.
std::string ControllerValue(std::string_view key) {
    const auto dump = sim::DumpMachine();
    if (!dump) return {};
    const size_t section = dump->find("[controller 0]");
    if (section == std::string::npos) return {};
    // The section ends at the next line that opens with a bracket. Without one it runs to the end
    // of the dump.
    const size_t end = dump->find("\n[", section + 1);
    const std::string text = dump->substr(section, end == std::string::npos ? std::string::npos : end - section);
    // The leading newline ties the key to the start of a line, so a longer key that ends in the
    // same letters does not match.
    const std::string wanted = "\n" + std::string(key) + " = ";
    const size_t at = text.find(wanted);
    if (at == std::string::npos) return {};
    const size_t from = at + wanted.size();
    // On a last line without a newline the length becomes very large, and substr cuts it at the
    // end of the text.
    return text.substr(from, text.find('\n', from) - from);
}

TEST_F(CommandsSimTest, AlarmCacheModeAndNonBuildModeAreKeptByTheController) {
    Open("default");
    ASSERT_TRUE(controller_->SetAlarm(true));
    bool on = false;
    ASSERT_TRUE(controller_->GetAlarm(on));
    EXPECT_TRUE(on);
    for (const auto& [cache, delayed] : {std::pair{true, false}, {false, false}, {true, true}}) {
        ASSERT_TRUE(controller_->SetCacheMode(cache, delayed)) << std::hex << controller_->status;
        // Read from the machine's dump and not from the CController, so the value must have
        // reached the simulated controller.
        EXPECT_EQ(ControllerValue("cache_on"), cache ? "1" : "0");
        EXPECT_EQ(ControllerValue("delayed_write"), delayed ? "1" : "0");
    }
    // On, then off: the second round proves that the flag is cleared again.
    for (const bool nonBuild : {true, false}) {
        ASSERT_TRUE(controller_->SetNonBuildMode(nonBuild)) << std::hex << controller_->status;
        EXPECT_EQ(ControllerValue("option_flags"), nonBuild ? "1" : "0");
    }
}

TEST_F(CommandsSimTest, FreeIdsAfterAScanLeaveOutThePresentDisks) {
    Open("default");
    // GetFreeIds asks about the devices the controller lists, so the scan has to fill that list
    // first.
    ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
    FreeIdRecord r;
    r.setChannel(0);
    r.setExamined(16);
    ASSERT_TRUE(controller_->GetFreeIds(r));
    size_t disks = 0;
    for (const CDevice& d : controller_->devices) {
        // The controller's own id on the channel is taken too.
        if (d.channel != 0 || d.lun != 0 || d.targetId < 0 || d.targetId >= 16) continue;
        // Counts one lun 0 entry for each id, which is what the sum at the end subtracts.
        ++disks;
        EXPECT_FALSE(r.IsFree(static_cast<size_t>(d.targetId))) << d.targetId;
    }
    // Without this check an empty device list would pass the loop above unnoticed.
    EXPECT_GT(disks, 0u) << "the sample has disks on channel 0";
    // The firmware's map marks no id past the 16 of a parallel bus, nor the controller's own.
    EXPECT_FALSE(r.IsFree(7));
    size_t free = 0;
    for (size_t id = 0; id < 128; ++id) {
        if (id >= 16) {
            EXPECT_FALSE(r.IsFree(id)) << id;
        }
        free += r.IsFree(id) ? 1 : 0;
    }
    // Id 7 may be in the device list, and is then already among the disks counted.
    const bool ownIdListed = std::any_of(controller_->devices.begin(), controller_->devices.end(),
                                         [](const CDevice& d) { return d.channel == 0 && d.targetId == 7; });
    // The own id is taken off once only: with three disks and id 7 not listed, 16 - 3 - 1 = 12 ids
    // are free.
    EXPECT_EQ(free, 16 - disks - (ownIdListed ? 0 : 1));
}

}  // namespace
}  // namespace model::testing
