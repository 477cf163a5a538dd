#pragma once
// A registry hive in memory, and its text form: the file a hive is kept in, and the form
// regtool imports and exports.
//
//   raidsuite registry 2
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Ombrix]
//   @owner 1000
//   @acl
//   @allow user 1000 full
//   @deny everyone w
//   @allow administrators rc
//   "Type" = dword 0x00000010
//   "ImagePath" = expand_sz "\"/opt/raid suite/dolvane\""
//   "Workstations" = multi_sz "ADMIN1" "ADMIN2"
//   [end]
//
// Strings are quoted with the escapes \\ \" \n \r \t \xHH. Key names are 1 to 255
// printable characters without a backslash. Every limit below is checked while parsing.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry_types.h"

namespace platform::registry {

inline constexpr size_t kMaxHiveBytes = 64u << 20;
inline constexpr size_t kMaxLineBytes = 4u << 20;
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxStringBytes = 1u << 20;
inline constexpr size_t kMaxMultiStrings = 65536;
inline constexpr size_t kMaxAccessEntries = 256;
// The header of the text form. A text with it ends with the end line; a hive file with the
// older header, from before the end line, has none and gains it on its next save.
inline constexpr std::string_view kHiveHeader = "raidsuite registry 2";
inline constexpr std::string_view kHiveHeaderWithoutEnd = "raidsuite registry 1";
inline constexpr std::string_view kHiveEndLine = "[end]";

struct HiveKey {
    std::string name;
    KeySecurity security;
    std::vector<std::pair<std::string, RegValue>> values;  // in the order they were first set
    std::vector<std::unique_ptr<HiveKey>> subkeys;         // ordered by NameLess

    HiveKey* FindSubKey(std::string_view n);
    const HiveKey* FindSubKey(std::string_view n) const;
    HiveKey& AddSubKey(std::string_view n, uint32_t owner);  // caller checked it is new
    bool RemoveSubKey(std::string_view n);
    RegValue* FindValue(std::string_view n);
    const RegValue* FindValue(std::string_view n) const;
    void SetValue(std::string_view n, RegValue v);
    bool RemoveValue(std::string_view n);
    size_t CountKeys() const;  // this key and all below it
};

bool ValidKeyName(std::string_view name);
bool ValidValueName(std::string_view name);
// Checks a value against the limits (string sizes, no NUL inside a string, no empty
// string inside a multi-string, which would end it for a reader of the Windows form).
bool ValidValue(const RegValue& value);

// Splits "A\B\C" into its names; false for an empty name or a name that is not valid.
// An empty path is the key itself.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names);

// One key as it stands in a text: its root and path, and what the text says of it.
struct ParsedKey {
    RootKey root = RootKey::LocalMachine;
    std::vector<std::string> path;
    bool hasOwner = false;
    uint32_t owner = 0;
    bool hasOwnList = false;
    std::vector<AccessEntry> entries;
    std::vector<std::pair<std::string, RegValue>> values;
    size_t line = 0;
};

struct ParseOptions {
    bool requireHeader = true;  // hive files carry the header line; imports may omit it
    // A hive file: with the current header it must end with the end line, else it was cut
    // short (at a line boundary, it would still parse) and is refused.
    bool requireEndLine = false;
};

// Parses a text; on failure `error` holds "line N: what" and `out` is unspecified.
bool ParseRegistryText(std::string_view text, const ParseOptions& options, std::vector<ParsedKey>& out,
                       std::string& error);

// Builds a hive from the keys of one root. Strict: each key's parent comes before it, no
// key or value appears twice, and the root key itself is declared first.
bool BuildHive(RootKey root, const std::vector<ParsedKey>& keys, HiveKey& out, std::string& error);

// The text of a whole hive (with its header and end line), or of one key and everything
// below it (with the header, an export: without the end line).
std::string FormatHive(RootKey root, const HiveKey& rootKey);
std::string FormatSubtree(RootKey root, const std::vector<std::string>& path, const HiveKey& key, bool withHeader);

std::string QuoteString(std::string_view s);

}  // namespace platform::registry
