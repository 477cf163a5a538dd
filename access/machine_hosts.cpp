/*
 * Parses the machine directory's hosts file and looks machines up in it by name or by address.
 * ReadMachineHosts fetches the text, ParseMachineHosts turns its lines into entries, and the two
 * find functions return the first match. Nothing is cached: each lookup reads the file again, so
 * an edit takes effect with the next one.
 */
#include "access/machine_hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "platform/machine/ascii_case.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace ctrlaccess {

namespace {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    const std::string s(text);
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::optional<uint16_t> ParsePort(std::string_view text) {
    unsigned port = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number, so "80x" fails. Port 0 is refused because a 0 in
    // MachineHost stands for the protocol's port.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= MACHINE_HOST_NAME_MAX && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

// The file's text ("" when there is none); nullopt with the reason (the file on one line, why
// on the next) when it is there but is not read.
std::optional<std::string> ReadMachineHosts(std::string* why) {
    const auto path = platform::machine::MachinePath(MACHINE_HOSTS_FILE);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::string();
    auto text = platform::machine::ReadWholeFile(path, MACHINE_HOSTS_MAX_BYTES);
    if (!text && why) {
        // The size is asked for only to choose the wording; if that fails too, the file is
        // reported as unreadable.
        const auto size = std::filesystem::file_size(path, ec);
        // A long path may be cut at the screen's edge: the second line names the file again.
        *why = path.string() + "\n" + MACHINE_HOSTS_FILE +
               (!ec && size > MACHINE_HOSTS_MAX_BYTES
                    ? " is larger than " + std::to_string(MACHINE_HOSTS_MAX_BYTES) + " bytes and is ignored"
                    : std::string(" cannot be read and is ignored"));
    }
    return text;
}

std::vector<MachineHost> LoadMachineHosts() {
    // A file that is not read counts as having no entries here; only MachineHostsProblem tells the
    // reason.
    auto text = ReadMachineHosts(nullptr);
    if (!text) return {};
    return ParseMachineHosts(*text);
}

}  // namespace

std::vector<MachineHost> ParseMachineHosts(std::string_view text) {
    std::vector<MachineHost> hosts;
    platform::machine::SettingsLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        const auto words = platform::machine::SplitWords(line);
        if (words.size() < 2) continue;
        std::string_view address = words[0];
        MachineHost host;
        if (const size_t colon = address.find(':'); colon != std::string_view::npos) {
            auto port = ParsePort(address.substr(colon + 1));
            if (!port) continue;
            host.port = *port;
            address = address.substr(0, colon);
        }
        auto ipv4 = ParseIpv4(address);
        if (!ipv4) continue;
        host.address = *ipv4;
        // An invalid name is left out while the line's other names stay; a line with none left
        // gives no entry.
        for (size_t i = 1; i < words.size(); ++i)
            if (ValidName(words[i])) host.names.emplace_back(words[i]);
        if (!host.names.empty()) hosts.push_back(std::move(host));
    }
    return hosts;
}

std::string MachineHostsProblem() {
    std::string why;
    // A missing file yields an empty but present text, so it is no problem to report.
    return ReadMachineHosts(&why) ? std::string() : why;
}

std::optional<MachineHost> FindMachineHostByName(std::string_view name) {
    // The loaded list is temporary, so the match is moved out of it and returned at once.
    for (MachineHost& h : LoadMachineHosts())
        for (const std::string& n : h.names)
            if (platform::machine::SameIgnoringAsciiCase(n, name)) return std::move(h);
    return std::nullopt;
}

std::optional<MachineHost> FindMachineHostByAddress(uint32_t address) {
    for (MachineHost& h : LoadMachineHosts())
        if (h.address == address) return std::move(h);
    return std::nullopt;
}

}  // namespace ctrlaccess
