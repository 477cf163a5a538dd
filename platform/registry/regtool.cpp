// regtool: reads and changes the stand-in registry of the machine directory, for people
// and for tests.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "hive.h"
#include "platform/machine/machine_root.h"
#include "registry.h"

namespace reg = platform::registry;

namespace {

// Goes to standard error with exit code 2 when the arguments don't fit a command, and to standard
// output with exit code 0 when help is asked for.
constexpr const char* kUsage =
    "usage: regtool get KEY [NAME]            print one value's data (NAME omitted: the default value)\n"
    "       regtool set KEY NAME TYPE DATA... set a value; TYPE sz, expand_sz, multi_sz or dword\n"
    "       regtool create KEY                create a key and its missing parents\n"
    "       regtool delete KEY [NAME]         delete a value, or the key (it must have no subkeys)\n"
    "       regtool list KEY                  list subkeys and values\n"
    "       regtool export KEY                print the key and everything below it\n"
    "       regtool import FILE|-             merge keys and values from a file (or standard input)\n"
    "       regtool acl KEY                   show the key's owner and access list\n"
    "       regtool acl KEY inherit           drop the key's own list (its parent's applies)\n"
    "       regtool acl KEY ENTRY...          set the list; ENTRY is "
    "allow|deny:user:UID|group:GID|everyone|administrators:RIGHTS\n"
    "KEY is ROOT\\path with ROOT one of HKLM, HKCU, HKCR, HKU (or their full names).\n"
    "RIGHTS are letters r (read), w (write), d (delete), c (change the access list), or full.\n";

// Returns 1 so that a command can end with "return Report(...)". That keeps a failed registry
// operation (1) apart from bad arguments (2) in the exit code.
int Report(const std::string& what, reg::RegStatus status) {
    std::cerr << "regtool: " << what << ": " << reg::StatusText(status) << " (error " << status << ")\n";
    if (const std::string detail = reg::ErrorDetail(status); !detail.empty())
        std::cerr << "regtool: " << detail << "\n";
    return 1;
}

// Cuts at the first backslash: "HKLM\SYSTEM\Setup" gives LocalMachine and "SYSTEM\Setup". With no
// backslash, or with nothing after it, the path is empty and names the root itself. On failure the
// message is already printed, so callers just return 2.
bool SplitKey(const std::string& text, reg::RootKey& root, std::string& path) {
    size_t slash = text.find('\\');
    auto r = reg::ParseRootKey(std::string_view(text).substr(0, slash));
    if (!r) {
        std::cerr << "regtool: '" << text << "' does not start with a root key (HKLM, HKCU, HKCR, HKU)\n";
        return false;
    }
    root = *r;
    path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    return true;
}

// Reads decimal, or hexadecimal after 0x: "0x1F" gives 31. The result in `out` counts only when
// true is returned, since "12ab" stores 12 before it is rejected. Also used for the uid and gid in
// access entries.
bool ParseDword(const std::string& text, uint32_t& out) {
    std::string_view s = text;
    int base = 10;
    // A bare "0x" is too short for this branch and goes on as decimal, where parsing stops at the
    // x and the end check rejects it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    // The whole text must be consumed and fit in 32 bits, so "12ab" and "4294967296" both fail. A
    // minus sign fails too, because from_chars doesn't accept one for an unsigned type.
    return ec == std::errc() && end == s.data() + s.size();
}

// The bare data for `get`, without quotes or type. Strings of a multi-string go on separate lines.
std::string DataText(const reg::RegValue& v) {
    switch (v.type) {
        case reg::ValueType::String:
        case reg::ValueType::ExpandString: return v.text;
        case reg::ValueType::Dword: return std::to_string(v.dword);
        case reg::ValueType::MultiString: {
            std::string s;
            for (const auto& part : v.strings) s += part + "\n";
            // Removes the newline after the last string, as Get adds its own; an empty list has
            // none to remove.
            if (!s.empty()) s.pop_back();
            return s;
        }
    }
    return {};
}

int Get(const std::vector<std::string>& args) {
    // The comma operator prints the usage text and then yields 2 as the return value. The other
    // commands use the same form.
    if (args.size() < 1 || args.size() > 2) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    reg::RegKey key;
    // ERROR_SUCCESS is 0, so a status tests true exactly when the call failed. The commands rely
    // on this throughout.
    if (auto s = reg::RegKey::Open(root, path, reg::KEY_READ, key); s) return Report(args[0], s);
    reg::RegValue v;
    // An omitted name becomes the empty string, which is the name of the default value.
    std::string name = args.size() == 2 ? args[1] : std::string();
    if (auto s = key.QueryValue(name, v); s) return Report(args[0] + " " + name, s);
    std::cout << DataText(v) << "\n";
    return 0;
}

// Builds the complete value before touching the registry, so a bad type or bad data exits without
// creating the key.
int Set(const std::vector<std::string>& args) {
    if (args.size() < 3) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    auto type = reg::ParseValueType(args[2]);
    if (!type) {
        std::cerr << "regtool: unknown value type '" << args[2] << "'\n";
        return 2;
    }
    reg::RegValue v;
    v.type = *type;
    std::vector<std::string> data(args.begin() + 3, args.end());
    // A multi-string takes the remaining arguments as its strings, and none at all gives an empty
    // list. The other types need exactly one, so text with spaces has to be quoted in the shell.
    if (*type == reg::ValueType::MultiString) {
        v.strings = data;
    } else if (data.size() != 1) {
        std::cerr << "regtool: a " << reg::ValueTypeName(*type) << " value takes one data argument\n";
        return 2;
    } else if (*type == reg::ValueType::Dword) {
        if (!ParseDword(data[0], v.dword)) {
            std::cerr << "regtool: '" << data[0] << "' is not a 32-bit number\n";
            return 2;
        }
    } else {
        v.text = data[0];
    }
    reg::RegKey key;
    // Create also opens a key that is already there, so `set` works on both new and existing keys.
    if (auto s = reg::RegKey::Create(root, path, reg::KEY_WRITE, key); s) return Report(args[0], s);
    if (auto s = key.SetValue(args[1], v); s) return Report(args[0] + " " + args[1], s);
    return 0;
}

int Create(const std::vector<std::string>& args) {
    if (args.size() != 1) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    reg::RegKey key;
    if (auto s = reg::RegKey::Create(root, path, reg::KEY_READ, key); s) return Report(args[0], s);
    return 0;
}

// The argument count picks the target: one argument deletes the key, two delete a value. An
// explicit empty second argument still counts, and so names the default value rather than the key.
int Delete(const std::vector<std::string>& args) {
    if (args.size() < 1 || args.size() > 2) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    if (args.size() == 1) {
        if (auto s = reg::DeleteKey(root, path); s) return Report(args[0], s);
        return 0;
    }
    reg::RegKey key;
    // Asks for KEY_SET_VALUE alone, which maps to the write right; deleting a value needs neither
    // read access nor the delete right on the key.
    if (auto s = reg::RegKey::Open(root, path, reg::KEY_SET_VALUE, key); s) return Report(args[0], s);
    if (auto s = key.DeleteValue(args[1]); s) return Report(args[0] + " " + args[1], s);
    return 0;
}

// Collects subkeys and values before printing, so a failure in either call leaves standard output
// empty.
int List(const std::vector<std::string>& args) {
    if (args.size() != 1) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    reg::RegKey key;
    if (auto s = reg::RegKey::Open(root, path, reg::KEY_READ, key); s) return Report(args[0], s);
    std::vector<std::string> subkeys;
    std::vector<std::pair<std::string, reg::RegValue>> values;
    if (auto s = key.ListSubKeys(subkeys); s) return Report(args[0], s);
    if (auto s = key.ListValues(values); s) return Report(args[0], s);
    std::cout << key.FullName() << "\n";
    // The trailing backslash tells a subkey from a value of the same name in the output.
    for (const auto& k : subkeys) std::cout << "  " << k << "\\\n";
    for (const auto& [name, v] : values) {
        std::cout << "  " << (name.empty() ? "(Default)" : name) << "  " << reg::ValueTypeName(v.type) << "  ";
        if (v.type == reg::ValueType::MultiString) {
            for (size_t i = 0; i < v.strings.size(); ++i) std::cout << (i ? " " : "") << reg::QuoteString(v.strings[i]);
        } else if (v.type == reg::ValueType::Dword) {
            char hex[16];
            // Eight padded hex digits with the prefix and terminator take 11 bytes, within the 16
            // of the buffer. A value of 31 is shown as "0x0000001f (31)".
            std::snprintf(hex, sizeof hex, "0x%08x", v.dword);
            std::cout << hex << " (" << v.dword << ")";
        } else {
            std::cout << reg::QuoteString(v.text);
        }
        std::cout << "\n";
    }
    return 0;
}

int Export(const std::vector<std::string>& args) {
    if (args.size() != 1) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    reg::RegKey key;
    if (auto s = reg::RegKey::Open(root, path, reg::KEY_READ, key); s) return Report(args[0], s);
    std::string text;
    if (auto s = key.Export(text); s) return Report(args[0], s);
    std::cout << text;
    return 0;
}

int Import(const std::vector<std::string>& args) {
    if (args.size() != 1) return std::cerr << kUsage, 2;
    std::string text;
    if (args[0] == "-") {
        // Stream buffer iterators copy the bytes unchanged, where formatted reading with >> would
        // skip whitespace and line breaks.
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        // The same limit is passed to ReadWholeFile for a named file. Input of exactly
        // kMaxHiveBytes is still accepted.
        if (text.size() > reg::kMaxHiveBytes) {
            std::cerr << "regtool: the input is too large\n";
            return 1;
        }
    } else {
        std::string error;
        auto data = platform::machine::ReadWholeFile(args[0], reg::kMaxHiveBytes, &error);
        if (!data) {
            std::cerr << "regtool: " << error << "\n";
            return 1;
        }
        text = std::move(*data);
    }
    std::string error;
    if (auto s = reg::ImportRegistryText(text, error); s) {
        // Prints where the text went wrong first, then Report adds the status and sets the exit
        // code.
        std::cerr << "regtool: " << args[0] << ": " << error << "\n";
        return Report("import", s);
    }
    return 0;
}

// Splits at each colon and accepts two shapes: three parts for everyone and administrators, four
// for user and group, which carry an id. "allow:user:1000:rw" gives allow, User, id 1000 and
// rights 3. `e` may be partly filled when false is returned, so it must not be used then.
bool ParseEntry(const std::string& text, reg::AccessEntry& e) {
    // allow:user:1000:rw, deny:everyone:w, allow:administrators:full
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        // Empty parts are kept, so "allow::r" has three parts and fails on its empty trustee
        // instead of being read as something shorter.
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 3 || (parts[0] != "allow" && parts[0] != "deny")) return false;
    e.allow = parts[0] == "allow";
    std::optional<uint8_t> rights;
    if ((parts[1] == "everyone" || parts[1] == "administrators") && parts.size() == 3) {
        e.kind = parts[1] == "everyone" ? reg::TrusteeKind::Everyone : reg::TrusteeKind::Administrators;
        rights = reg::ParseRights(parts[2]);
    } else if ((parts[1] == "user" || parts[1] == "group") && parts.size() == 4) {
        e.kind = parts[1] == "user" ? reg::TrusteeKind::User : reg::TrusteeKind::Group;
        if (!ParseDword(parts[2], e.id)) return false;
        rights = reg::ParseRights(parts[3]);
    }
    // Catches both an unreadable rights text and a trustee with the wrong number of parts, since
    // neither shape above has then set the rights.
    if (!rights) return false;
    e.rights = *rights;
    return true;
}

int Acl(const std::vector<std::string>& args) {
    if (args.empty()) return std::cerr << kUsage, 2;
    reg::RootKey root;
    std::string path;
    if (!SplitKey(args[0], root, path)) return 2;
    reg::RegKey key;
    if (args.size() == 1) {
        // READ_CONTROL maps to no right in RightsForAccess, so showing the list asks for none of
        // r, w, d or c.
        if (auto s = reg::RegKey::Open(root, path, reg::READ_CONTROL, key); s) return Report(args[0], s);
        reg::KeySecurity sec;
        if (auto s = key.GetSecurity(sec); s) return Report(args[0], s);
        std::cout << "owner " << sec.owner << "\n";
        if (!sec.hasOwnList) std::cout << "(the parent's access list applies)\n";
        for (const auto& e : sec.entries) {
            std::cout << (e.allow ? "allow " : "deny ");
            if (e.kind == reg::TrusteeKind::Everyone) std::cout << "everyone ";
            else if (e.kind == reg::TrusteeKind::Administrators) std::cout << "administrators ";
            else std::cout << (e.kind == reg::TrusteeKind::User ? "user " : "group ") << e.id << " ";
            std::cout << reg::RightsText(e.rights) << "\n";
        }
        return 0;
    }
    // WRITE_DAC maps to the change right, which AccessGranted gives the owner even when the list
    // denies it.
    if (auto s = reg::RegKey::Open(root, path, reg::WRITE_DAC, key); s) return Report(args[0], s);
    reg::KeySecurity sec;
    // SetSecurity takes owner and list together, so the current security is read first to carry
    // the owner over. The old entries are then dropped: the arguments replace the list instead of
    // adding to it.
    if (auto s = key.GetSecurity(sec); s) return Report(args[0], s);
    sec.entries.clear();
    // "inherit" counts only as the sole argument after the key. Next to other entries it is parsed
    // as an entry and rejected.
    sec.hasOwnList = !(args.size() == 2 && args[1] == "inherit");
    if (sec.hasOwnList) {
        // Arguments are stored in the order given, which decides the outcome because the first
        // matching entry wins. A bad one returns before SetSecurity, so the key keeps its previous
        // list.
        for (size_t i = 1; i < args.size(); ++i) {
            reg::AccessEntry e;
            if (!ParseEntry(args[i], e)) {
                std::cerr << "regtool: bad access entry '" << args[i] << "'\n";
                return 2;
            }
            sec.entries.push_back(e);
        }
    }
    if (auto s = key.SetSecurity(sec); s) return Report(args[0], s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::cerr << kUsage, 2;
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    // Answered before the machine directory is checked, so help works even where that directory
    // can't be used.
    if (command == "-h" || command == "--help" || command == "help") return std::cout << kUsage, 0;
    // A registry below a directory that cannot be used would read as empty.
    if (std::string error; !platform::machine::CheckMachineRoot(error)) {
        std::cerr << "regtool: " << error << "\n";
        return 1;
    }
    if (command == "get") return Get(args);
    if (command == "set") return Set(args);
    if (command == "create") return Create(args);
    if (command == "delete") return Delete(args);
    if (command == "list") return List(args);
    if (command == "export") return Export(args);
    if (command == "import") return Import(args);
    if (command == "acl") return Acl(args);
    std::cerr << "regtool: unknown command '" << command << "'\n" << kUsage;
    return 2;
}
