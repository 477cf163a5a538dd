/*
 * Keeps a tree of keys and values in memory and turns it into line-based text and back. Reading
 * takes two steps: ParseRegistryText goes through the lines and collects a flat list of ParsedKey
 * records, adding '@' lines and value lines to the latest key line, and BuildHive then hangs those
 * records into a tree. Writing walks the tree depth first, so a parent's text comes before its
 * children's, which is the order BuildHive insists on. Parse helpers report only what is wrong,
 * and the line loop puts the line number in front. Lookups ignore ASCII case, while the stored
 * spelling is kept.
 */
#include "hive.h"

#include <algorithm>
#include <charconv>

#include "name_compare.h"
#include "platform/machine/hex_digit.h"
#include "platform/machine/text_quote.h"

namespace platform::registry {

using platform::machine::HexDigit;

// ---- the tree ---------------------------------------------------------------------------

HiveKey* HiveKey::FindSubKey(std::string_view n) {
    // A linear scan with NamesEqual, so "system" finds "SYSTEM". The pointer stays good while
    // other subkeys come and go, since each key has its own heap allocation.
    for (auto& k : subkeys)
        if (NamesEqual(k->name, n)) return k.get();
    return nullptr;
}

// The const_cast only reuses the search above, which changes nothing, and the result is const
// again.
const HiveKey* HiveKey::FindSubKey(std::string_view n) const { return const_cast<HiveKey*>(this)->FindSubKey(n); }

HiveKey& HiveKey::AddSubKey(std::string_view n, uint32_t owner) {
    auto key = std::make_unique<HiveKey>();
    key->name = std::string(n);
    key->security.owner = owner;
    // Inserts at the first place not less than the new name, so the list stays in the order that
    // index-based enumeration relies on. A duplicate would land in front of the old key and hide
    // it from FindSubKey, which is why the caller has to look first.
    auto at =
        std::lower_bound(subkeys.begin(), subkeys.end(), n,
                         [](const std::unique_ptr<HiveKey>& k, std::string_view v) { return NameLess(k->name, v); });
    return **subkeys.insert(at, std::move(key));
}

bool HiveKey::RemoveSubKey(std::string_view n) {
    auto it = std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& k) { return NamesEqual(k->name, n); });
    if (it == subkeys.end()) return false;
    // Erasing the unique_ptr destroys the key with everything below it, so pointers into that
    // subtree dangle afterwards.
    subkeys.erase(it);
    return true;
}

// The pointer aims into the values vector, so adding or removing a value may invalidate it.
RegValue* HiveKey::FindValue(std::string_view n) {
    for (auto& [valueName, value] : values)
        if (NamesEqual(valueName, n)) return &value;
    return nullptr;
}

const RegValue* HiveKey::FindValue(std::string_view n) const { return const_cast<HiveKey*>(this)->FindValue(n); }

void HiveKey::SetValue(std::string_view n, RegValue v) {
    // An existing value is replaced in place: it keeps its position and the spelling of its first
    // name, so setting "TYPE" over "Type" still lists "Type".
    if (RegValue* existing = FindValue(n)) {
        *existing = std::move(v);
        return;
    }
    values.emplace_back(std::string(n), std::move(v));
}

bool HiveKey::RemoveValue(std::string_view n) {
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& p) { return NamesEqual(p.first, n); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

size_t HiveKey::CountKeys() const {
    // Starts at 1 for the key itself: a leaf gives 1, a key with two leaves gives 1 + 1 + 1 = 3.
    size_t n = 1;
    for (const auto& k : subkeys) n += k->CountKeys();
    return n;
}

// ---- names and values ---------------------------------------------------------------------

bool ValidKeyName(std::string_view name) {
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (char c : name) {
        // Where plain char is signed, bytes from 0x80 up are negative and would fail the test
        // against 0x20; the cast lets them through.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\') return false;
    }
    return true;
}

bool ValidValueName(std::string_view name) {
    // An empty name passes, unlike for keys. Control characters other than NUL pass too, since
    // value names are quoted in the text.
    return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

bool ValidValue(const RegValue& value) {
    auto okString = [](const std::string& s) {
        return s.size() <= kMaxStringBytes && s.find('\0') == std::string::npos;
    };
    switch (value.type) {
        case ValueType::String:
        case ValueType::ExpandString: return okString(value.text);
        case ValueType::MultiString: {
            // Tested before the loop, so an oversized list is refused without looking at its
            // strings.
            if (value.strings.size() > kMaxMultiStrings) return false;
            size_t total = 0;
            for (const auto& s : value.strings) {
                if (s.empty() || !okString(s)) return false;
                // One extra byte per string stands for its terminator: "AB" and "C" count as 3 + 2
                // = 5. The sum is held to the same limit as a single string.
                total += s.size() + 1;
            }
            return total <= kMaxStringBytes;
        }
        case ValueType::Dword: return true;
    }
    // Reached only when the type holds a number that is none of the enumerators.
    return false;
}

// Cuts at each backslash: "A\B" yields "A" from start 0, then "B" from start 2, where no further
// backslash ends the loop. On failure `names` keeps the parts read so far.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A leading, doubled or trailing backslash gives an empty part, which ValidKeyName
        // refuses. The depth test comes before the append, so 512 names pass and a 513th fails.
        if (!ValidKeyName(part) || names.size() >= kMaxKeyDepth) return false;
        names.emplace_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// ---- quoting ------------------------------------------------------------------------------

std::string QuoteString(std::string_view s) { return platform::machine::QuoteText(s); }

namespace {

// A cursor over one line with the small grammar of the text form.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // The methods below skip blanks before they read, so callers never have to do it between
    // tokens.
    void SkipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= line_.size();
    }
    // Moves on only when the character matches; otherwise the cursor stays at the character that
    // was found instead.
    bool Expect(char c) {
        SkipBlanks();
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Only a blank or the end of the line closes a word, so `sz"x"` is one word and not a type
    // followed by a string. At the end of the line the result is empty, which callers reject as an
    // unknown word or a bad number.
    std::string_view Word() {
        SkipBlanks();
        size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t') ++pos_;
        return line_.substr(start, pos_ - start);
    }
    // Reads one quoted string and decodes it into `out`, leaving the cursor behind the closing
    // quote. On failure `out` holds what was decoded so far. Value names come through here as
    // well, so their own tighter limit is applied later by ValidValueName.
    bool Quoted(std::string& out, std::string& error) {
        out.clear();
        SkipBlanks();
        if (pos_ >= line_.size() || line_[pos_] != '"') {
            error = "a quoted string is expected";
            return false;
        }
        ++pos_;
        while (pos_ < line_.size()) {
            char c = line_[pos_++];
            if (c == '"') return true;
            // Tests the raw character, so a tab or line break has to be written as an escape;
            // decoded characters are not tested here.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                error = "a control character inside a string";
                return false;
            }
            // Counts decoded bytes, so \x41 counts as one. The test comes before the append, which
            // lets a string of exactly kMaxStringBytes through.
            if (out.size() >= kMaxStringBytes) {
                error = "a string is longer than " + std::to_string(kMaxStringBytes) + " bytes";
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the while loop, not a switch, and ends in
            // the "unterminated" error below.
            if (pos_ >= line_.size()) break;
            char e = line_[pos_++];
            switch (e) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x': {
                    // Each digit gets its own bounds check, so a line ending in \x or \x4 gives -1
                    // and the error instead of a read past the end.
                    int hi = pos_ < line_.size() ? HexDigit(line_[pos_]) : -1;
                    int lo = pos_ + 1 < line_.size() ? HexDigit(line_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        error = "a bad \\x escape";
                        return false;
                    }
                    // \x4f gives 4 * 16 + 15 = 79, the letter O. \x00 is accepted at this point;
                    // ValidValueName and ValidValue refuse the NUL later.
                    out += static_cast<char>(hi * 16 + lo);
                    pos_ += 2;
                    break;
                }
                default: error = std::string("an unknown escape \\") + e; return false;
            }
        }
        error = "an unterminated string";
        return false;
    }

private:
    // A view into the caller's text, as are the words handed out, so that text must outlive both.
    std::string_view line_;
    // Never passes line_.size(), which keeps the substr call in Word within range.
    size_t pos_ = 0;
};

// Takes decimal or 0x hexadecimal that fits 32 bits. Signs, trailing characters and overflow all
// fail, and `out` may still have been written when trailing characters cause the failure.
bool ParseNumber(std::string_view text, uint32_t& out) {
    int base = 10;
    // Needs at least one character after the prefix; a bare "0x" is read as decimal, stops at the
    // x and fails the end check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseKeyLine(std::string_view line, ParsedKey& key, std::string& error) {
    // "[ROOT\path]": the last character closes it; names may hold ']' themselves.
    if (line.size() < 2 || line.back() != ']') {
        error = "a key line must end with ']'";
        return false;
    }
    std::string_view full = line.substr(1, line.size() - 2);
    // Without a backslash this is npos, and substr(0, npos) then takes the whole text as the root
    // name.
    size_t slash = full.find('\\');
    auto root = ParseRootKey(full.substr(0, slash));
    if (!root) {
        error = "unknown root key '" + std::string(full.substr(0, slash)) + "'";
        return false;
    }
    key.root = *root;
    if (slash != std::string_view::npos && !SplitKeyPath(full.substr(slash + 1), key.path)) {
        error = "a bad key path";
        return false;
    }
    // SplitKeyPath accepts an empty path, so a root name followed by a lone backslash needs this
    // check to be refused.
    if (slash != std::string_view::npos && key.path.empty()) {
        error = "a bad key path";
        return false;
    }
    return true;
}

// The lines of one key build on each other through the flags in `key`: @acl opens the list, and
// @allow and @deny need it open. @owner may stand before or after them, but once only.
bool ParseSecurityLine(std::string_view line, ParsedKey& key, std::string& error) {
    LineReader r(line.substr(1));
    std::string_view what = r.Word();
    if (what == "owner") {
        if (key.hasOwner) {
            error = "a second @owner line";
            return false;
        }
        if (!ParseNumber(r.Word(), key.owner) || !r.AtEnd()) {
            error = "@owner takes one number";
            return false;
        }
        key.hasOwner = true;
        return true;
    }
    if (what == "acl") {
        if (key.hasOwnList || !r.AtEnd()) {
            error = "a misplaced @acl line";
            return false;
        }
        // Set even when no entry follows, so an empty list of its own stays distinct from having
        // none.
        key.hasOwnList = true;
        return true;
    }
    if (what != "allow" && what != "deny") {
        error = "unknown line @" + std::string(what);
        return false;
    }
    if (!key.hasOwnList) {
        error = "@" + std::string(what) + " before @acl";
        return false;
    }
    // Checked before the entry is read, so 256 entries pass and the next one fails.
    if (key.entries.size() >= kMaxAccessEntries) {
        error = "more than " + std::to_string(kMaxAccessEntries) + " access entries";
        return false;
    }
    AccessEntry e;
    e.allow = what == "allow";
    std::string_view kind = r.Word();
    if (kind == "everyone") {
        e.kind = TrusteeKind::Everyone;
    } else if (kind == "administrators") {
        e.kind = TrusteeKind::Administrators;
    } else if (kind == "user" || kind == "group") {
        // Only these two kinds carry a number; for the others `id` keeps its default.
        e.kind = kind == "user" ? TrusteeKind::User : TrusteeKind::Group;
        if (!ParseNumber(r.Word(), e.id)) {
            error = "a bad account number";
            return false;
        }
    } else {
        error = "a trustee is user N, group N, everyone or administrators";
        return false;
    }
    auto rights = ParseRights(r.Word());
    if (!rights || !r.AtEnd()) {
        error = "bad rights (letters r w d c, or full)";
        return false;
    }
    e.rights = *rights;
    // Entries keep the order of the text, and FormatKey writes them in that order.
    key.entries.push_back(e);
    return true;
}

bool ParseValueLine(std::string_view line, ParsedKey& key, std::string& error) {
    LineReader r(line);
    std::string name;
    if (!r.Quoted(name, error)) return false;
    if (!ValidValueName(name)) {
        error = "a bad value name";
        return false;
    }
    if (!r.Expect('=')) {
        error = "'=' is expected after the value name";
        return false;
    }
    std::string_view typeWord = r.Word();
    RegValue v;
    if (typeWord == "sz" || typeWord == "expand_sz") {
        v.type = typeWord == "sz" ? ValueType::String : ValueType::ExpandString;
        if (!r.Quoted(v.text, error)) return false;
    } else if (typeWord == "multi_sz") {
        v.type = ValueType::MultiString;
        // Takes strings up to the end of the line. None at all gives an empty multi-string, which
        // ValidValue accepts.
        while (!r.AtEnd()) {
            if (v.strings.size() >= kMaxMultiStrings) {
                error = "too many strings in a multi-string";
                return false;
            }
            std::string s;
            if (!r.Quoted(s, error)) return false;
            v.strings.push_back(std::move(s));
        }
    } else if (typeWord == "dword") {
        v.type = ValueType::Dword;
        if (!ParseNumber(r.Word(), v.dword)) {
            error = "a bad dword";
            return false;
        }
    } else {
        error = "unknown value type '" + std::string(typeWord) + "'";
        return false;
    }
    // Catches leftovers such as the 2 in `dword 1 2`; after a multi-string the loop has already
    // used up the line.
    if (!r.AtEnd()) {
        error = "text after the value";
        return false;
    }
    if (!ValidValue(v)) {
        error = "a value outside the limits (a NUL, an empty string in a multi-string, or too long)";
        return false;
    }
    // Compares as lookups do, so "Type" and "TYPE" under one key line clash. Under two key lines
    // for the same key they are not compared here.
    for (const auto& [n, _] : key.values) {
        if (NamesEqual(n, name)) {
            error = "value " + QuoteString(name) + " appears twice";
            return false;
        }
    }
    key.values.emplace_back(std::move(name), std::move(v));
    return true;
}

}  // namespace

bool ParseRegistryText(std::string_view text, const ParseOptions& options, std::vector<ParsedKey>& out,
                       std::string& error) {
    out.clear();
    if (text.size() > kMaxHiveBytes) {
        error = "the text is larger than " + std::to_string(kMaxHiveBytes) + " bytes";
        return false;
    }
    bool sawHeader = false;
    bool endsWithEndLine = false;  // the header says the text ends with the end line
    bool sawEnd = false;
    size_t lineNo = 0;
    size_t pos = 0;
    // `pos` moves past each line break, and past the end after a last line without one, so both
    // forms of the final line are handled.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Takes lineNo by reference and returns false, so a caller can report and leave in a
        // single return.
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (line.size() > kMaxLineBytes) return fail("the line is too long");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        // Only leading blanks are dropped. A blank behind the header, a ']' or the end line
        // therefore makes that line fail to match.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        if (sawEnd) return fail("a line after the " + std::string(kHiveEndLine) + " line");
        // The header can only be the first line that is neither blank nor a comment. When it is
        // optional and absent, that line marks the header as settled and goes on to be read as
        // content.
        if (!sawHeader) {
            if (line == kHiveHeader || line == kHiveHeaderWithoutEnd) {
                sawHeader = true;
                endsWithEndLine = line == kHiveHeader;
                continue;
            }
            if (options.requireHeader) return fail("the header \"" + std::string(kHiveHeader) + "\" is missing");
            sawHeader = true;
        }
        std::string what;
        // Must come before the '[' test, since the end line also starts with a bracket and would
        // be taken for a key with an unknown root.
        if (line == kHiveEndLine) {
            sawEnd = true;
            continue;
        }
        if (line[0] == '[') {
            ParsedKey key;
            key.line = lineNo;
            if (!ParseKeyLine(line, key, what)) return fail(what);
            out.push_back(std::move(key));
            continue;
        }
        if (out.empty()) return fail("a line before the first key");
        bool ok = line[0] == '@' ? ParseSecurityLine(line, out.back(), what) : ParseValueLine(line, out.back(), what);
        if (!ok) return fail(what);
    }
    // Reached by a text with nothing but blank lines and comments, where the check inside the loop
    // never ran.
    if (options.requireHeader && !sawHeader) {
        error = "the header \"" + std::string(kHiveHeader) + "\" is missing";
        return false;
    }
    if (options.requireEndLine && endsWithEndLine && !sawEnd) {
        error = "line " + std::to_string(lineNo + 1) + ": the file ends without its " + std::string(kHiveEndLine) +
                " line; it was cut short and is not loaded";
        return false;
    }
    return true;
}

bool BuildHive(RootKey root, const std::vector<ParsedKey>& keys, HiveKey& out, std::string& error) {
    // Drops whatever the caller's hive held. A failure further down leaves it partly filled, so
    // the result counts only on success.
    out = HiveKey{};
    bool sawRoot = false;
    for (const auto& k : keys) {
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(k.line) + ": " + what;
            return false;
        };
        if (k.root != root) return fail("a key of another root in this hive");
        HiveKey* node = &out;
        if (k.path.empty()) {
            if (sawRoot) return fail("the root key appears twice");
            sawRoot = true;
        } else {
            if (!sawRoot) return fail("the root key must come first");
            // Stops at the parent: for A\B\C it steps to A, then B, and the code below adds C.
            for (size_t i = 0; i + 1 < k.path.size(); ++i) {
                node = node->FindSubKey(k.path[i]);
                if (!node) return fail("the parent of this key is not declared before it");
            }
            if (node->FindSubKey(k.path.back())) return fail("the key appears twice");
            // The 0 is a placeholder; the owner from the text replaces it right below, and stays 0
            // if the text named none.
            node = &node->AddSubKey(k.path.back(), 0);
        }
        node->security.owner = k.owner;
        node->security.hasOwnList = k.hasOwnList;
        node->security.entries = k.entries;
        node->values = k.values;
    }
    if (!sawRoot) {
        error = "the hive has no root key";
        return false;
    }
    return true;
}

namespace {

// Writes one key and then its subkeys. `path` names the key on entry and is the same again on
// return, since each push is paired with a pop.
void FormatKey(std::string& out, RootKey root, std::vector<std::string>& path, const HiveKey& key) {
    out += '[';
    out += RootKeyName(root);
    for (const auto& n : path) {
        out += '\\';
        out += n;
    }
    out += "]\n@owner ";
    out += std::to_string(key.security.owner);
    out += '\n';
    if (key.security.hasOwnList) {
        out += "@acl\n";
        for (const auto& e : key.security.entries) {
            out += e.allow ? "@allow " : "@deny ";
            switch (e.kind) {
                case TrusteeKind::Everyone: out += "everyone "; break;
                case TrusteeKind::Administrators: out += "administrators "; break;
                case TrusteeKind::User: out += "user " + std::to_string(e.id) + ' '; break;
                case TrusteeKind::Group: out += "group " + std::to_string(e.id) + ' '; break;
            }
            out += RightsText(e.rights);
            out += '\n';
        }
    }
    for (const auto& [name, v] : key.values) {
        out += QuoteString(name);
        switch (v.type) {
            case ValueType::String: out += " = sz " + QuoteString(v.text); break;
            case ValueType::ExpandString: out += " = expand_sz " + QuoteString(v.text); break;
            case ValueType::MultiString:
                out += " = multi_sz";
                for (const auto& s : v.strings) out += ' ' + QuoteString(s);
                break;
            case ValueType::Dword: {
                char buf[16];
                static constexpr char kHex[] = "0123456789abcdef";
                buf[0] = '0';
                buf[1] = 'x';
                // Takes the highest four bits first: for 0x10 the shift is 4 at i = 6, giving '1',
                // and 0 at i = 7, giving '0', so the text is 0x00000010.
                for (int i = 0; i < 8; ++i) buf[2 + i] = kHex[(v.dword >> (28 - 4 * i)) & 15];
                out += " = dword ";
                // `buf` has no terminating NUL, so the length of 10 must be given.
                out.append(buf, 10);
                break;
            }
        }
        out += '\n';
    }
    for (const auto& sub : key.subkeys) {
        path.push_back(sub->name);
        FormatKey(out, root, path, *sub);
        path.pop_back();
    }
}

}  // namespace

std::string FormatSubtree(RootKey root, const std::vector<std::string>& path, const HiveKey& key, bool withHeader) {
    std::string out;
    if (withHeader) {
        out += kHiveHeader;
        out += '\n';
    }
    // FormatKey changes the path while it descends, so it gets a copy.
    std::vector<std::string> p = path;
    FormatKey(out, root, p, key);
    return out;
}

std::string FormatHive(RootKey root, const HiveKey& rootKey) {
    // Only a whole hive gets the end line. LoadHive asks for it when the current header is
    // present, so leaving it out would make the saved file unreadable.
    return FormatSubtree(root, {}, rootKey, true) + std::string(kHiveEndLine) + '\n';
}

}  // namespace platform::registry
