/*
 * Keeps service records as registry values and splits an image path into a program's arguments.
 * Creating and deleting both ask QueryServiceRecord first, which decides by the Type value whether
 * a key is a service at all. On query and delete a missing key becomes
 * ERROR_SERVICE_DOES_NOT_EXIST, while other registry statuses are passed on unchanged.
 * SplitImagePath works on text alone and reads no record.
 */
#include "service_records.h"

#include <cstdlib>

#include "event_log.h"
#include "platform/registry/registry.h"

namespace platform::service {

namespace reg = platform::registry;

namespace {
std::string KeyOf(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

ServiceError FromRegistry(reg::RegStatus s) {
    if (s == reg::ERROR_FILE_NOT_FOUND) return ERROR_SERVICE_DOES_NOT_EXIST;
    return s;
}

std::string ExpandEnvironment(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An unset variable keeps its percent sign and the scan goes on at the next character, so
        // its closing sign can open another name: with A unset and B set to x, %A%B% becomes %Ax.
        // Inserted values are not expanded again.
        size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos || end == i + 1) {
            out += text[i];
            continue;
        }
        std::string name(text.substr(i + 1, end - i - 1));
        if (const char* v = std::getenv(name.c_str())) {
            out += v;
            i = end;
        } else {
            out += text[i];
        }
    }
    return out;
}
}  // namespace

bool ValidServiceName(std::string_view name) { return ValidSourceName(name); }

ServiceError CreateServiceRecord(const ServiceConfig& c) {
    if (!ValidServiceName(c.name)) return ERROR_INVALID_NAME;
    if (c.imagePath.empty()) return ERROR_INVALID_PARAMETER;
    ServiceConfig existing;
    // A key without Type does not count as existing, so a create that failed partway can be
    // repeated and fills the same key.
    if (QueryServiceRecord(c.name, existing) == ERROR_SUCCESS) return ERROR_SERVICE_EXISTS;
    reg::RegKey key;
    if (auto s = reg::RegKey::Create(reg::RootKey::LocalMachine, KeyOf(c.name), reg::KEY_ALL_ACCESS, key)) return s;
    // Type goes last: a record is complete once it has one.
    const std::pair<const char*, reg::RegValue> values[] = {
        {"DisplayName", reg::RegValue::Sz(c.displayName.empty() ? c.name : c.displayName)},
        {"ImagePath", reg::RegValue::ExpandSz(c.imagePath)},
        {"ObjectName", reg::RegValue::Sz(c.account.empty() ? "LocalSystem" : c.account)},
        {"ErrorControl", reg::RegValue::Dword(c.errorControl)},
        {"Start", reg::RegValue::Dword(c.startType)},
        {"Type", reg::RegValue::Dword(c.serviceType)},
    };
    for (const auto& [name, value] : values)
        if (auto s = key.SetValue(name, value)) return s;
    return ERROR_SUCCESS;
}

ServiceError QueryServiceRecord(std::string_view name, ServiceConfig& out) {
    // Cleared first, so a failed query leaves defaults and nothing from an earlier call.
    out = ServiceConfig{};
    if (!ValidServiceName(name)) return ERROR_INVALID_NAME;
    reg::RegKey key;
    if (auto s = reg::RegKey::Open(reg::RootKey::LocalMachine, KeyOf(name), reg::KEY_READ, key)) return FromRegistry(s);
    reg::RegValue v;
    if (key.QueryValue("Type", v) != reg::ERROR_SUCCESS || v.type != reg::ValueType::Dword)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    out.serviceType = v.dword;
    out.name = key.FullName().substr(key.FullName().rfind('\\') + 1);
    // The values from here on are optional: one that is missing or of another type leaves its
    // default, such as SERVICE_DEMAND_START for this one.
    if (key.QueryValue("Start", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::Dword) out.startType = v.dword;
    if (key.QueryValue("ErrorControl", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::Dword)
        out.errorControl = v.dword;
    if (key.QueryValue("ImagePath", v) == reg::ERROR_SUCCESS && v.type != reg::ValueType::Dword) out.imagePath = v.text;
    if (key.QueryValue("DisplayName", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::String)
        out.displayName = v.text;
    if (key.QueryValue("ObjectName", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::String) out.account = v.text;
    return ERROR_SUCCESS;
}

ServiceError DeleteServiceRecord(std::string_view name) {
    ServiceConfig existing;
    // Asking for the record first keeps the tree delete away from a key that has no Type.
    if (auto s = QueryServiceRecord(name, existing)) return s;
    return FromRegistry(reg::DeleteKeyTree(reg::RootKey::LocalMachine, KeyOf(name)));
}

std::string QuoteProgramPath(std::string_view path) { return "\"" + std::string(path) + "\""; }

bool SplitImagePath(std::string_view imagePath, bool expand, std::vector<std::string>& argv) {
    argv.clear();
    // Expansion comes before splitting, so a blank in a variable's value ends an argument unless
    // quotes surround it.
    std::string text = expand ? ExpandEnvironment(imagePath) : std::string(imagePath);
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string arg;
        bool quoted = false;
        while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            // Quotes group and are dropped wherever in a token they stand: "/opt/my app/a" -n x"y
            // z" gives /opt/my app/a, then -n, then xy z. When a quote stays open, argv still
            // holds the arguments before it, so use it only on true.
            if (text[i] == '"') quoted = !quoted;
            else arg += text[i];
            ++i;
        }
        if (quoted) return false;
        argv.push_back(std::move(arg));
        skipBlanks();
    }
    return !argv.empty() && !argv.front().empty();
}

}  // namespace platform::service
