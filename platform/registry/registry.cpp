/*
 * Gives access to registry keys through handles that hold a root, a path and the rights asked for,
 * but no tree. Operations that need the tree load the hive file anew, find the key by its path and
 * work on that private copy. Changes pass through UpdateHive, which loads, changes and saves under
 * an exclusive lock, while plain reads take no lock. Access lists are consulted when a handle is
 * opened; after that, value and enumeration calls look only at the rights the handle was given.
 * Details of a failure stay in a per-thread string.
 */
#include "registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "hive.h"
#include "name_compare.h"
#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"

namespace platform::registry {

namespace fs = std::filesystem;
using platform::machine::FileLock;

namespace {

// Not cleared on success, so the text means something only right after a failure with a status
// that ErrorDetail lists.
thread_local std::string g_lastError;

// Stores the detail and hands back the status, so a caller can fail in one return. An empty detail
// is passed on purpose, to wipe what an earlier failure left.
RegStatus Fail(RegStatus status, std::string detail) {
    g_lastError = std::move(detail);
    return status;
}

fs::path RegistryDir() {
    fs::path dir = platform::machine::MachinePath("registry");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        // create_directories leaves the mode to the umask, so it is narrowed to the owner
        // afterwards. A directory that already exists keeps its mode.
        fs::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

// Reads a hive; a missing file is an empty hive owned by this account.
RegStatus LoadHive(RootKey root, HiveKey& out) {
    fs::path path = HivePath(root);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // An error while looking is kept apart from a missing file. Taken as missing, an
        // unreachable hive would look empty, and the next save could replace it.
        if (ec) return Fail(ERROR_CANTREAD, path.string() + ": " + ec.message());
        out = HiveKey{};
        out.security.owner = static_cast<uint32_t>(::geteuid());
        return ERROR_SUCCESS;
    }
    std::string error;
    auto text = platform::machine::ReadWholeFile(path, kMaxHiveBytes, &error);
    if (!text) return Fail(ERROR_CANTREAD, error);
    std::vector<ParsedKey> keys;
    ParseOptions options;
    // A hive cut at a line boundary would still parse, and saving it again would make the loss
    // permanent.
    options.requireEndLine = true;
    if (!ParseRegistryText(*text, options, keys, error) || !BuildHive(root, keys, out, error))
        return Fail(ERROR_BADDB, path.string() + ": " + error);
    return ERROR_SUCCESS;
}

// A read-modify-write of one hive under its lock. `change` returns a status and sets
// `changed` when the hive must be written back; nothing is written on failure.
template <class F>
RegStatus UpdateHive(RootKey root, F&& change) {
    RegistryDir();
    fs::path path = HivePath(root);
    // Taken before the load, so two updates of one hive cannot both start from the same old text
    // and lose one of the changes.
    FileLock lock(path, FileLock::Mode::Exclusive);
    if (!lock.Held()) return Fail(ERROR_CANTWRITE, lock.Error());
    HiveKey hive;
    if (RegStatus s = LoadHive(root, hive); s != ERROR_SUCCESS) return s;
    bool changed = false;
    // A failing status leaves without writing, so `change` may stop halfway: its edits exist only
    // in the local copy. Success with `changed` still false also skips the write.
    if (RegStatus s = change(hive, changed); s != ERROR_SUCCESS || !changed) return s;
    std::string error;
    if (!platform::machine::WriteFileAtomic(path, FormatHive(root, hive), 0600, &error))
        return Fail(ERROR_CANTWRITE, error);
    return ERROR_SUCCESS;
}

// A key found by its path, with the access list that governs it (null: no list anywhere
// above it, everything is granted).
struct Found {
    // Points into the hive that was searched, so it is good only while that hive lives and the key
    // is not removed.
    HiveKey* key = nullptr;
    const std::vector<AccessEntry>* list = nullptr;
};

// Walks down from the root and keeps the nearest list on the way: if A has its own list and B has
// none, A\B is governed by A's. An empty path gives the root.
Found Find(HiveKey& root, const std::vector<std::string>& path) {
    Found f{&root, root.security.hasOwnList ? &root.security.entries : nullptr};
    for (const auto& name : path) {
        f.key = f.key->FindSubKey(name);
        // Both members are null here. Callers must test `key` before asking Allowed, which takes a
        // null list as "everything is granted".
        if (!f.key) return {};
        if (f.key->security.hasOwnList) f.list = &f.key->security.entries;
    }
    return f;
}

// A denial leaves its detail behind: why nobody is an administrator, when that decided it.
bool Allowed(const Found& f, uint8_t wanted) {
    if (!f.list) return true;
    const Identity who = Identity::Current();
    // The owner is that of the key itself, even when the list comes from a key further up.
    if (AccessGranted(*f.list, f.key->security.owner, who, wanted)) return true;
    g_lastError = DenialDetail(*f.list, who);
    return false;
}

// Walks to the key at `path`, creating what is missing; each created key needs the write
// right on its parent. `canonical` receives the names as stored.
RegStatus CreatePath(HiveKey& root, const std::vector<std::string>& path, uint32_t owner, Found& out,
                     std::vector<std::string>& canonical, bool& created) {
    created = false;
    canonical.clear();
    Found f{&root, root.security.hasOwnList ? &root.security.entries : nullptr};
    for (const auto& name : path) {
        HiveKey* next = f.key->FindSubKey(name);
        if (!next) {
            // Asked on the parent while `f` still points at it. Below a key made in this same
            // walk, the parent is the new key, with `owner` as its owner and the inherited list. A
            // refusal may leave some keys already added, and UpdateHive then drops them with its
            // copy.
            if (!Allowed(f, RIGHT_WRITE)) return ERROR_ACCESS_DENIED;
            next = &f.key->AddSubKey(name, owner);
            created = true;
        }
        f.key = next;
        // A key made just now has no list of its own, so the one from above stays in force.
        if (next->security.hasOwnList) f.list = &next->security.entries;
        canonical.push_back(next->name);
    }
    out = f;
    return ERROR_SUCCESS;
}

std::vector<std::string> Join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

}  // namespace

const std::string& LastErrorDetail() { return g_lastError; }

std::string ErrorDetail(RegStatus status) {
    // These are the statuses that come with a detail; with others the stored text may belong to an
    // older failure, so nothing is returned.
    const bool detailed =
        status == ERROR_BADDB || status == ERROR_CANTREAD || status == ERROR_CANTWRITE || status == ERROR_ACCESS_DENIED;
    return detailed ? g_lastError : std::string();
}

// Also creates the registry directory when it is missing, by way of RegistryDir.
fs::path HivePath(RootKey root) { return RegistryDir() / (std::string(RootKeyName(root)) + ".hive"); }

// ---- opening ------------------------------------------------------------------------------

RegStatus RegKey::Open(RootKey root, std::string_view path, uint32_t sam, RegKey& out) {
    // Reset first, so a failed open does not leave the previous key in the handle.
    out = RegKey{};
    std::vector<std::string> names;
    if (!SplitKeyPath(path, names)) return ERROR_INVALID_PARAMETER;
    HiveKey hive;
    if (RegStatus s = LoadHive(root, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, names);
    if (!f.key) return ERROR_FILE_NOT_FOUND;
    if (!Allowed(f, RightsForAccess(sam))) return ERROR_ACCESS_DENIED;
    // Keep the names as stored so FullName shows them the way they were created.
    out.path_.clear();
    // A second walk over names Find has just matched in the same hive, so FindSubKey cannot return
    // null here.
    HiveKey* node = &hive;
    for (const auto& n : names) {
        node = node->FindSubKey(n);
        out.path_.push_back(node->name);
    }
    out.root_ = root;
    // The rights as requested, after the list agreed to them. Check compares against these, so a
    // later change of the list does not affect an open handle.
    out.granted_ = sam;
    out.open_ = true;
    return ERROR_SUCCESS;
}

RegStatus RegKey::Create(RootKey root, std::string_view path, uint32_t sam, RegKey& out, bool* created) {
    out = RegKey{};
    std::vector<std::string> names;
    if (!SplitKeyPath(path, names)) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> canonical;
    bool made = false;
    uint32_t owner = static_cast<uint32_t>(::geteuid());
    // Looking and creating happen under one lock, so two callers creating the same path cannot
    // both find it missing.
    RegStatus s = UpdateHive(root, [&](HiveKey& hive, bool& changed) {
        Found f;
        if (RegStatus st = CreatePath(hive, names, owner, f, canonical, made); st != ERROR_SUCCESS) return st;
        // An existing key needs no write, so opening one through Create leaves the file alone.
        changed = made;
        // A key just created by this account is its own; otherwise its list decides.
        if (!made && !Allowed(f, RightsForAccess(sam))) return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    });
    if (s != ERROR_SUCCESS) return s;
    out.root_ = root;
    out.path_ = std::move(canonical);
    out.granted_ = sam;
    out.open_ = true;
    // Written only on success; the caller may pass null.
    if (created) *created = made;
    return ERROR_SUCCESS;
}

// Joins the names and opens from the root again, so a handle on A\B with "C" opens A\B\C. The new
// rights are checked against the list in force there, not against this handle's rights. An empty
// path opens the same key with other rights.
RegStatus RegKey::OpenSubKey(std::string_view path, uint32_t sam, RegKey& out) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    std::vector<std::string> names;
    if (!SplitKeyPath(path, names)) return ERROR_INVALID_PARAMETER;
    std::string full;
    for (const auto& n : Join(path_, names)) full += (full.empty() ? "" : "\\") + n;
    return Open(root_, full, sam, out);
}

RegStatus RegKey::CreateSubKey(std::string_view path, uint32_t sam, RegKey& out, bool* created) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    std::vector<std::string> names;
    if (!SplitKeyPath(path, names)) return ERROR_INVALID_PARAMETER;
    std::string full;
    // The separator goes in front of every name but the first, since SplitKeyPath refuses a
    // leading backslash. Create splits the joined path again, which applies the depth limit to the
    // whole.
    for (const auto& n : Join(path_, names)) full += (full.empty() ? "" : "\\") + n;
    return Create(root_, full, sam, out, created);
}

RegStatus RegKey::Check(uint32_t need) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    // All bits of `need` must be present: with only KEY_QUERY_VALUE granted, a call that also
    // needs KEY_ENUMERATE_SUB_KEYS fails. No list was consulted, so the detail is emptied.
    if ((granted_ & need) != need) return Fail(ERROR_ACCESS_DENIED, {});
    return ERROR_SUCCESS;
}

std::string RegKey::FullName() const {
    std::string s(RootKeyName(root_));
    for (const auto& n : path_) s += "\\" + n;
    return s;
}

// ---- values ----------------------------------------------------------------------------------

RegStatus RegKey::QueryValue(std::string_view name, RegValue& out) const {
    if (RegStatus s = Check(KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    // The key was there when the handle was opened and has gone since. A missing value gets
    // ERROR_FILE_NOT_FOUND, so callers can tell the two apart.
    if (!f.key) return ERROR_KEY_DELETED;
    const RegValue* v = f.key->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    out = *v;
    return ERROR_SUCCESS;
}

RegStatus RegKey::SetValue(std::string_view name, const RegValue& value) const {
    if (RegStatus s = Check(KEY_SET_VALUE); s != ERROR_SUCCESS) return s;
    // The parser applies the same limits when it loads a hive. A value let through here against
    // them would be saved and make the whole hive unreadable.
    if (!ValidValueName(name) || !ValidValue(value)) return ERROR_INVALID_PARAMETER;
    return UpdateHive(root_, [&](HiveKey& hive, bool& changed) {
        Found f = Find(hive, path_);
        if (!f.key) return ERROR_KEY_DELETED;
        f.key->SetValue(name, value);
        changed = true;
        return ERROR_SUCCESS;
    });
}

RegStatus RegKey::DeleteValue(std::string_view name) const {
    if (RegStatus s = Check(KEY_SET_VALUE); s != ERROR_SUCCESS) return s;
    return UpdateHive(root_, [&](HiveKey& hive, bool& changed) {
        Found f = Find(hive, path_);
        if (!f.key) return ERROR_KEY_DELETED;
        // A missing name fails before `changed` is set, so the file is not rewritten.
        if (!f.key->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// ---- keys ------------------------------------------------------------------------------------

RegStatus RegKey::DeleteSubKey(std::string_view path) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    std::vector<std::string> names;
    // An empty path would mean the handle's own key, and for a root handle there would be no
    // parent to remove it from.
    if (!SplitKeyPath(path, names) || names.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> full = Join(path_, names);
    return UpdateHive(root_, [&](HiveKey& hive, bool& changed) {
        Found target = Find(hive, full);
        if (!target.key) return ERROR_FILE_NOT_FOUND;
        // The delete right is asked on the key that goes, not on its parent and not on this
        // handle.
        if (!Allowed(target, RIGHT_DELETE)) return ERROR_ACCESS_DENIED;
        // A key with subkeys is refused with the same status as a denial, but with an empty
        // detail. DeleteKeyTree is the call that removes a whole tree.
        if (!target.key->subkeys.empty()) return Fail(ERROR_ACCESS_DENIED, {});
        std::vector<std::string> parentPath(full.begin(), full.end() - 1);
        // The target was found along this path, so the parent exists. After the removal `target`
        // dangles and must not be used.
        Found parent = Find(hive, parentPath);
        parent.key->RemoveSubKey(full.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

RegStatus DeleteKey(RootKey root, std::string_view path) {
    RegKey rootKey;
    // The root handle carries no rights: the delete right is checked on the target.
    if (RegStatus s = RegKey::Open(root, "", 0, rootKey); s != ERROR_SUCCESS) return s;
    return rootKey.DeleteSubKey(path);
}

namespace {
// False with the denial's detail in `why` (see Allowed) when a key of the tree may not go.
bool TreeDeletable(const HiveKey& key, const std::vector<AccessEntry>* list, const Identity& who, std::string& why) {
    // `list` is a copy of the pointer, so a key's own list applies to it and its subtree without
    // reaching its siblings.
    if (key.security.hasOwnList) list = &key.security.entries;
    if (list && !AccessGranted(*list, key.security.owner, who, RIGHT_DELETE)) {
        why = DenialDetail(*list, who);
        return false;
    }
    // The first refusal ends the walk. Since nothing is removed during it, a tree goes as a whole
    // or not at all.
    for (const auto& sub : key.subkeys)
        if (!TreeDeletable(*sub, list, who, why)) return false;
    return true;
}
}  // namespace

RegStatus DeleteKeyTree(RootKey root, std::string_view path) {
    std::vector<std::string> names;
    if (!SplitKeyPath(path, names) || names.empty()) return ERROR_INVALID_PARAMETER;
    return UpdateHive(root, [&](HiveKey& hive, bool& changed) {
        std::vector<std::string> parentPath(names.begin(), names.end() - 1);
        // May come back empty, but then the target is missing too and the check below returns
        // before `parent` is used. Its list is what the target inherits.
        Found parent = Find(hive, parentPath);
        Found target = Find(hive, names);
        if (!target.key) return ERROR_FILE_NOT_FOUND;
        if (std::string why; !TreeDeletable(*target.key, parent.list, Identity::Current(), why))
            return Fail(ERROR_ACCESS_DENIED, std::move(why));
        parent.key->RemoveSubKey(names.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

RegStatus RegKey::EnumKey(uint32_t index, std::string& name) const {
    if (RegStatus s = Check(KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    // Subkeys are numbered from 0 in name order. Each call loads the hive anew, so a key added or
    // removed between calls shifts the later indexes; ListSubKeys takes all names from one load.
    if (index >= f.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    name = f.key->subkeys[index]->name;
    return ERROR_SUCCESS;
}

RegStatus RegKey::EnumValue(uint32_t index, std::string& name, RegValue* value) const {
    if (RegStatus s = Check(KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    // Values are numbered in the order they were first set, so replacing one does not move it.
    if (index >= f.key->values.size()) return ERROR_NO_MORE_ITEMS;
    name = f.key->values[index].first;
    if (value) *value = f.key->values[index].second;
    return ERROR_SUCCESS;
}

RegStatus RegKey::ListSubKeys(std::vector<std::string>& names) const {
    // Emptied before any check, so a failed call leaves no names from an earlier one.
    names.clear();
    if (RegStatus s = Check(KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    for (const auto& k : f.key->subkeys) names.push_back(k->name);
    return ERROR_SUCCESS;
}

RegStatus RegKey::ListValues(std::vector<std::pair<std::string, RegValue>>& values) const {
    values.clear();
    if (RegStatus s = Check(KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    values = f.key->values;
    return ERROR_SUCCESS;
}

// ---- security and text -------------------------------------------------------------------------

RegStatus RegKey::GetSecurity(KeySecurity& out) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    // Holds what is set on this key itself. A list inherited from above does not show; hasOwnList
    // is then false.
    out = f.key->security;
    return ERROR_SUCCESS;
}

RegStatus RegKey::SetSecurity(const KeySecurity& security) const {
    if (RegStatus s = Check(WRITE_DAC); s != ERROR_SUCCESS) return s;
    // The parser refuses a key with more entries, so saving them would leave a hive that no longer
    // loads.
    if (security.entries.size() > kMaxAccessEntries) return ERROR_INVALID_PARAMETER;
    return UpdateHive(root_, [&](HiveKey& hive, bool& changed) {
        Found f = Find(hive, path_);
        if (!f.key) return ERROR_KEY_DELETED;
        f.key->security = security;
        // Entries without the flag would not be written by FormatKey, so they are dropped at once
        // to keep memory and file alike.
        if (!security.hasOwnList) f.key->security.entries.clear();
        changed = true;
        return ERROR_SUCCESS;
    });
}

RegStatus RegKey::Export(std::string& text) const {
    // Both rights are needed, since the text holds values as well as the names of the subkeys.
    if (RegStatus s = Check(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) return s;
    HiveKey hive;
    if (RegStatus s = LoadHive(root_, hive); s != ERROR_SUCCESS) return s;
    Found f = Find(hive, path_);
    if (!f.key) return ERROR_KEY_DELETED;
    // Key lines carry the full path from the root, so an import puts the keys back in the same
    // place. The text has a header but no end line, which ImportRegistryText does not ask for.
    text = FormatSubtree(root_, path_, *f.key, true);
    return ERROR_SUCCESS;
}

// Parses the whole text before touching a hive, so a syntax error changes nothing. After that each
// root is saved on its own: within one root all keys go in or none do, but a failure in a later
// root leaves the earlier ones written.
RegStatus ImportRegistryText(std::string_view text, std::string& error) {
    std::vector<ParsedKey> keys;
    ParseOptions options;
    options.requireHeader = false;
    if (!ParseRegistryText(text, options, keys, error)) return ERROR_BADDB;
    uint32_t me = static_cast<uint32_t>(::geteuid());
    for (RootKey root : {RootKey::ClassesRoot, RootKey::CurrentUser, RootKey::LocalMachine, RootKey::Users}) {
        bool any = false;
        // Roots the text does not mention are skipped, so their hives are neither locked nor
        // loaded.
        for (const auto& k : keys) any = any || k.root == root;
        if (!any) continue;
        RegStatus s = UpdateHive(root, [&](HiveKey& hive, bool& changed) {
            for (const auto& k : keys) {
                if (k.root != root) continue;
                Found f;
                std::vector<std::string> canonical;
                bool created = false;
                // Missing parents are created on the way, unlike in BuildHive, and a key that
                // exists is merged: values the text does not name stay.
                if (RegStatus st = CreatePath(hive, k.path, me, f, canonical, created); st != ERROR_SUCCESS) {
                    error = "line " + std::to_string(k.line) + ": cannot create the key";
                    return st;
                }
                // Owner and list go in before the values. Lines that leave both out keep what the
                // key has.
                if (k.hasOwner || k.hasOwnList) {
                    if (!Allowed(f, RIGHT_CHANGE_ACL)) {
                        error = "line " + std::to_string(k.line) + ": no right to change the access list";
                        return ERROR_ACCESS_DENIED;
                    }
                    if (k.hasOwner) f.key->security.owner = k.owner;
                    if (k.hasOwnList) {
                        f.key->security.hasOwnList = true;
                        f.key->security.entries = k.entries;
                    }
                }
                if (!k.values.empty()) {
                    // Decided on the list the key has now, with the new one in place.
                    Found again = Find(hive, canonical);
                    // `f` would not do here: its list was picked before the key may have received
                    // one of its own, so the key is looked up again.
                    if (!Allowed(again, RIGHT_WRITE)) {
                        error = "line " + std::to_string(k.line) + ": no right to set values";
                        return ERROR_ACCESS_DENIED;
                    }
                    for (const auto& [name, value] : k.values) again.key->SetValue(name, value);
                }
                changed = true;
            }
            return ERROR_SUCCESS;
        });
        if (s != ERROR_SUCCESS) {
            // Failures in locking, loading or saving happen outside the lambda and leave their
            // text only in the per-thread detail.
            if (error.empty()) error = LastErrorDetail();
            return s;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace platform::registry
