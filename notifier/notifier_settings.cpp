/*
 * Turns the settings record into the bytes of its file and back, and reads and writes that file in
 * a remembered directory. Encoding fills a fixed head through Put and PutField and appends the
 * name lists; decoding checks the head, then follows its offsets to the lists. FieldText cuts text
 * the same way in both directions. The directory is process-wide state, set by
 * RememberSettingsDirectory and used by both the read and the write.
 */
#include "notifier/notifier_settings.h"

#include <system_error>

#include "notifier/utf8_text.h"
#include "platform/machine/machine_root.h"

namespace notifier {

namespace fs = std::filesystem;

namespace {

// The fields lie end to end: the log name takes 260 bytes from 28 to 288, then two 16-bit offsets
// end the head at 292.
constexpr size_t kIntervalAt = 4, kPopupAt = 8, kLogAt = 12, kRemoteAt = 16, kMailAt = 20;
constexpr size_t kWorkstationCountAt = 24, kRecipientCountAt = 26, kLogNameAt = 28;
constexpr size_t kWorkstationOffsetAt = 288, kRecipientOffsetAt = 290;
// A list may start anywhere a 16-bit offset reaches: nothing larger is a settings file.
constexpr size_t kMaxFileBytes = 0xFFFF + kMaxNames * kNameBytes;

void Put(std::string& out, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Get(std::string_view in, size_t at, size_t width) {
    uint32_t v = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
    // bytes.
    for (size_t i = 0; i < width; ++i) v |= uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

void PutField(std::string& out, size_t at, std::string_view text, size_t fieldBytes) {
    // One byte less than the field, so a zero remains after the text: the buffer was zero-filled
    // before.
    const std::string clipped = FieldText(text, fieldBytes - 1);
    out.replace(at, clipped.size(), clipped);
}

void PutNames(std::string& out, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string record(kNameBytes, '\0');
        PutField(record, 0, name, kNameBytes);
        out += record;
    }
}

bool ReadNames(std::string_view bytes, size_t offset, size_t count, std::vector<std::string>& out) {
    // The offset test comes first so that the subtraction cannot wrap. A 692-byte file with its
    // list at 292 has 400 bytes left, room for two names; a count of 3 fails.
    if (offset > bytes.size() || (bytes.size() - offset) / kNameBytes < count) return false;
    for (size_t i = 0; i < count; ++i)
        out.push_back(FieldText(bytes.substr(offset + i * kNameBytes, kNameBytes), kMaxNameChars));
    return true;
}

}  // namespace

std::string FieldText(std::string_view field, size_t maxChars) {
    // Without a zero, find gives npos and the whole field is taken.
    field = field.substr(0, field.find('\0'));
    return field.size() <= maxChars ? std::string(field) : Utf8HeadBytes(field, maxChars);
}

std::string EncodeSettingsFile(const NotifierSettings& s) {
    // Counts are capped at 32 and are 0 for an output that is off, so the names of that output are
    // gone when the file is next read.
    const size_t workstations = s.remote ? std::min(s.workstations.size(), kMaxNames) : 0;
    const size_t recipients = s.mail ? std::min(s.recipients.size(), kMaxNames) : 0;
    std::string out(kSettingsHeadBytes, '\0');
    Put(out, 0, kSettingsMagic, 4);
    Put(out, kIntervalAt, s.interval, 4);
    Put(out, kPopupAt, s.popup, 4);
    Put(out, kLogAt, s.log, 4);
    Put(out, kRemoteAt, s.remote, 4);
    Put(out, kMailAt, s.mail, 4);
    Put(out, kWorkstationCountAt, static_cast<uint32_t>(workstations), 2);
    Put(out, kRecipientCountAt, static_cast<uint32_t>(recipients), 2);
    PutField(out, kLogNameAt, s.logName, kLogNameBytes);
    Put(out, kWorkstationOffsetAt, kSettingsHeadBytes, 2);
    // Recipients follow the workstations: with two of those the offset is 292 + 400 = 692; with
    // none it is 292.
    Put(out, kRecipientOffsetAt, static_cast<uint32_t>(kSettingsHeadBytes + kNameBytes * workstations), 2);
    PutNames(out, {s.workstations.begin(), s.workstations.begin() + static_cast<long>(workstations)});
    PutNames(out, {s.recipients.begin(), s.recipients.begin() + static_cast<long>(recipients)});
    return out;
}

std::optional<NotifierSettings> DecodeSettingsFile(std::string_view bytes) {
    if (bytes.size() < kSettingsHeadBytes || Get(bytes, 0, 4) != kSettingsMagic) return std::nullopt;
    const size_t workstations = Get(bytes, kWorkstationCountAt, 2);
    const size_t recipients = Get(bytes, kRecipientCountAt, 2);
    if (workstations > kMaxNames || recipients > kMaxNames) return std::nullopt;
    NotifierSettings s;
    s.interval = Get(bytes, kIntervalAt, 4);
    if (s.interval == 0) s.interval = kDefaultInterval;  // 0 would fire the timer without pause
    s.popup = Get(bytes, kPopupAt, 4) != 0;
    s.log = Get(bytes, kLogAt, 4) != 0;
    s.remote = Get(bytes, kRemoteAt, 4) != 0;
    s.mail = Get(bytes, kMailAt, 4) != 0;
    s.logName = FieldText(bytes.substr(kLogNameAt, kLogNameBytes), kLogNameBytes - 1);
    if (s.remote && !ReadNames(bytes, Get(bytes, kWorkstationOffsetAt, 2), workstations, s.workstations))
        return std::nullopt;
    if (s.mail && !ReadNames(bytes, Get(bytes, kRecipientOffsetAt, 2), recipients, s.recipients)) return std::nullopt;
    return s;
}

namespace {
std::optional<fs::path> g_settingsDirectory;

fs::path CurrentDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    // A failing lookup yields ".", which still resolves against the current directory.
    return ec ? fs::path(".") : p;
}
}  // namespace

void RememberSettingsDirectory() { g_settingsDirectory = CurrentDirectory(); }

fs::path SettingsDirectory() { return g_settingsDirectory.value_or(CurrentDirectory()); }

NotifierSettings ReadNotifierSettings() {
    auto bytes = platform::machine::ReadWholeFile(SettingsDirectory() / kSettingsFileName, kMaxFileBytes);
    if (!bytes) return {};
    return DecodeSettingsFile(*bytes).value_or(NotifierSettings{});
}

bool WriteNotifierSettings(const NotifierSettings& settings, std::string* error) {
    return platform::machine::WriteFileAtomic(SettingsDirectory() / kSettingsFileName, EncodeSettingsFile(settings),
                                              0644, error);
}

}  // namespace notifier
