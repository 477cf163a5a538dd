/*
 * Reads and writes two kinds of hold, driver locks and maintenance holds, which share most of
 * their keys. The shared keys are added by one template to each kind's own table, and the same
 * tables serve reading and writing. A section is parsed into a local record, checked and then
 * appended to the matching list of an existing controller. Its index must equal that list's
 * current size, so each kind counts from 0 on its own.
 */
#include "simulator/machine/config_holds_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

constexpr int64_t kTimeRange = int64_t{1} << 40;  // as the machine clock's

// The keys a lock and a maintenance hold share: a drive (none: the whole controller), the
// holding process and the machine time the hold lapses.
template <class R>
void AddHoldKeys(KeyTable<R>& keys) {
    // A controller-wide hold is expressed by leaving the key out: the reader accepts at most 254,
    // so no number in the file can produce WholeController (0xFFFF), and the writer returns
    // nullopt for it.
    keys.push_back(FormKey<R>(
        "drive",
        [](std::string_view v, R& h) -> std::optional<std::string> {
            auto n = ParseUnsigned(v, 254);
            if (!n) return "a drive number from 0 to 254";
            h.drive = static_cast<uint16_t>(*n);
            return std::nullopt;
        },
        [](const R& h) -> std::optional<std::string> {
            if (h.drive == WholeController) return std::nullopt;
            return std::to_string(h.drive);
        }));
    keys.push_back(SignedKey("holder", &R::holder, 0, kTimeRange));
    keys.push_back(SignedKey("expires", &R::expires, 0, kTimeRange));
}

const KeyTable<DriverLock>& LockKeys() {
    // The lambda runs once, on the first call, because AddHoldKeys appends to a table that must
    // already exist.
    static const KeyTable<DriverLock> keys = [] {
        KeyTable<DriverLock> k = {FormKey<DriverLock>(
            "kind",
            [](std::string_view v, DriverLock& l) -> std::optional<std::string> {
                auto n = ParseUnsigned(v, 3);
                if (!n || *n == 0) return "1, 2 or 3";
                l.kind = static_cast<uint8_t>(*n);
                return std::nullopt;
            },
            [](const DriverLock& l) -> std::optional<std::string> { return std::to_string(l.kind); })};
        AddHoldKeys(k);
        return k;
    }();
    return keys;
}

const KeyTable<MaintenanceHold>& MaintenanceKeys() {
    static const KeyTable<MaintenanceHold> keys = [] {
        KeyTable<MaintenanceHold> k;
        AddHoldKeys(k);
        return k;
    }();
    return keys;
}

}  // namespace

bool IsHoldSection(const std::string& name) { return name == "lock" || name == "maintenance"; }

bool ReadHoldSection(const TextSection& s, Machine& m, std::string& error) {
    const bool lock = s.name == "lock";
    const std::string head = "[" + s.name + "]";
    if (s.args.size() != 2) {
        error = LineError(s.line, head + " needs 2 numbers");
        return false;
    }
    auto number = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto index = ParseUnsigned(s.args[1], MaxHoldsPerController - 1);
    if (!number || !index) {
        error = LineError(
            s.line, head + " expects a controller number and an index below " + std::to_string(MaxHoldsPerController));
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    if (!c) {
        error = LineError(s.line, head + " of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    // With two locks and no maintenance hold read, the next [lock] must be 2 while the next
    // [maintenance] must be 0.
    size_t expected = lock ? c->locks.size() : c->maintenance.size();
    if (*index != expected) {
        error = LineError(s.line, head + " sections are listed in order: expected " + std::to_string(expected));
        return false;
    }
    if (!lock) {
        MaintenanceHold h;
        if (!ReadKeySection(MaintenanceKeys(), s, h, error)) return false;
        c->maintenance.push_back(h);
        return true;
    }
    DriverLock l;
    // A new DriverLock has kind 1, which would hide a missing key. The reader refuses 0, so a 0
    // left after reading means that no kind was given.
    l.kind = 0;  // none read yet
    if (!ReadKeySection(LockKeys(), s, l, error)) return false;
    if (l.kind == 0) {
        error = LineError(s.line, "[lock] needs a kind");
        return false;
    }
    // Both sides must agree. Kind 3 with drive 5 compares true with true and passes; kind 1 with
    // drive 5, or kind 3 without a drive, differs and is refused.
    if ((l.kind == 3) != (l.drive != WholeController)) {
        error = LineError(s.line, "[lock] of kind 3 names a drive, the other kinds none");
        return false;
    }
    c->locks.push_back(l);
    return true;
}

std::string WriteHolds(const Controller& c) {
    std::string t;
    const std::string n = std::to_string(c.number);
    for (size_t i = 0; i < c.locks.size(); ++i)
        t += WriteKeySection("lock " + n + " " + std::to_string(i), LockKeys(), c.locks[i]);
    for (size_t i = 0; i < c.maintenance.size(); ++i)
        t += WriteKeySection("maintenance " + n + " " + std::to_string(i), MaintenanceKeys(), c.maintenance[i]);
    return t;
}

}  // namespace sim
