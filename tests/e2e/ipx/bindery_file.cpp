/*
 * Turns the text of a bindery file into a server name and a list of objects, with an optional
 * network address for each object. LoadBindery reads the file under the size limit and passes the
 * text to ParseBindery, which cuts it into lines, drops comments and splits the rest into words.
 * The first bad line ends the parse: the caller gets nullopt and a message with the line number,
 * never a partial result.
 */
#include "tests/e2e/ipx/bindery_file.h"

#include "platform/machine/machine_root.h"

namespace ipx_test {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // For the last word find_first_of gives npos, which min turns into the length of the line.
        const size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 48) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127) return false;
    return true;
}

}  // namespace

std::optional<Bindery> ParseBindery(std::string_view text, std::string& error) {
    if (text.size() > kBinderyMaxBytes) {
        error = "the bindery file is too large";
        return std::nullopt;
    }
    Bindery b;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed; the text then becomes empty, which ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto words = Words(line);
        if (words.empty()) continue;
        auto bad = [&](const std::string& why) {
            error = "bindery line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (words.size() < 2 || !ValidName(words[1]))
            return bad("expected 'server NAME' or 'object NAME [NETWORK:NODE]'");
        if (words[0] == "server" && words.size() == 2) {
            // A later server line replaces the name from an earlier one.
            b.server = words[1];
            continue;
        }
        if (words[0] != "object" || words.size() > 3)
            return bad("expected 'server NAME' or 'object NAME [NETWORK:NODE]'");
        if (b.objects.size() >= kBinderyMaxObjects) return bad("too many objects");
        BinderyObject o;
        o.name = words[1];
        if (words.size() == 3) {
            const std::string_view a = words[2];
            // 8 digits, the colon and 12 digits make 21 characters, which fill 4 network bytes and
            // 6 node bytes. The length is tested first, so that a[8] exists.
            if (a.size() != 21 || a[8] != ':' || !platform::net::ParseHex(a.substr(0, 8), o.network.data(), 4) ||
                !platform::net::ParseHex(a.substr(9), o.node.data(), 6))
                return bad("an address is 8 hex digits, ':' and 12 hex digits");
            o.hasAddress = true;
        }
        b.objects.push_back(o);
    }
    return b;
}

std::optional<Bindery> LoadBindery(const std::string& path, std::string& error) {
    auto text = platform::machine::ReadWholeFile(path, kBinderyMaxBytes, &error);
    if (!text) return std::nullopt;
    return ParseBindery(*text, error);
}

}  // namespace ipx_test
