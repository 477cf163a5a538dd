#include "simulator/machine_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"
#include "simulator/background/background.h"
#include "simulator/machine/file_at.h"
#include "simulator/machine/io_counts_file.h"
#include "simulator/machine/io_statistics.h"
#include "simulator/machine/machine_file.h"
#include "simulator/machine/partition_seed.h"
#include "simulator/machine/samples.h"
#include "simulator/machine/sector_store.h"
#include "simulator/text_fields.h"

namespace sim {

namespace fs = std::filesystem;
using platform::machine::FileLock;

MachineStore& MachineStore::Instance() {
    static MachineStore store;
    return store;
}

bool MachineStore::StatFile(const fs::path& p, FileKey& key) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    key.dev = st.st_dev;
    key.ino = st.st_ino;
    key.size = static_cast<uint64_t>(st.st_size);
    key.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    key.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// A machine file that is gone beside the machine's journal, or a link to a file that is gone,
// is the user's machine lost: replacing it with a sample without a word would hide that.
bool MachineStore::MayBecomeNewMachine(const fs::path& root, std::string* error) {
    const fs::path file = root / MachineFileName;
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = file.string() + ": " + why +
                     " (\"ctrlsim init --sample NAME\" seeds a new machine, \"ctrlsim load FILE\" loads a dump)";
        return false;
    };
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && errno != ENOENT) return refuse(std::strerror(errno));
    if (::lstat(file.c_str(), &st) == 0) return refuse("a link to a file that does not exist");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(root / JournalFileName, ec)))
        return refuse("missing, while the directory holds the machine's journal");
    return true;
}

bool MachineStore::Load(const fs::path& root, std::string* error) {
    if (root != root_ || !journal_) {
        root_ = root;
        key_.reset();
        ioHead_.clear();
        journal_.emplace(root / JournalFileName);
    }
    fs::path file = root / MachineFileName;
    FileKey key;
    if (!StatFile(file, key)) {
        if (!MayBecomeNewMachine(root, error)) return false;
        // First use of this machine directory: it becomes the default sample machine.
        Machine m;
        std::string why;
        if (!ParseMachine(*BuiltInSample("default"), m, why)) {
            if (error) *error = "the default sample is broken: " + why;
            return false;
        }
        machine_ = std::move(m);
        std::error_code ec;
        if (!fs::exists(root / OsFileName, ec) &&
            !platform::machine::WriteFileAtomic(root / OsFileName, OsFileForPlatform(false), 0600, error))
            return false;
        return Save(error) && SeedPartitionTables(machine_, root, error);
    }
    if (key_ && *key_ == key) {
        if (!RefreshIoCounts(error)) return false;
        if (key_) return true;  // else the side file was not this machine file's: read both again
    }
    std::string why;
    auto text = platform::machine::ReadWholeFile(file, MaxTextBytes, &why);
    Machine m;
    if (!text || !ParseMachine(*text, m, why, EndLine::Required)) {
        key_.reset();
        if (error) *error = file.string() + ": " + why;
        return false;
    }
    machine_ = std::move(m);
    machinePrint_ = MachineTextPrint(*text);
    key_ = key;
    LoadIoCounts();
    return true;
}

bool MachineStore::ReadIoHead(std::string& head, std::string* error) {
    head.assign(IoCountsHeadBytes, '\0');
    auto n =
        ReadAt(root_ / IoCountsFileName, 0, std::span(reinterpret_cast<uint8_t*>(head.data()), head.size()), error);
    if (!n) return false;
    head.resize(*n);
    return true;
}

bool MachineStore::RefreshIoCounts(std::string* error) {
    std::string head;
    if (!ReadIoHead(head, error)) return false;
    if (head == ioHead_) return true;
    auto text = platform::machine::ReadWholeFile(root_ / IoCountsFileName, MaxTextBytes);
    if (text && ApplyIoCounts(*text, machinePrint_, machine_)) {
        ioHead_ = text->substr(0, IoCountsHeadBytes);
        return true;
    }
    key_.reset();  // the cached machine may carry counts of a side file that no longer holds
    return true;
}

void MachineStore::LoadIoCounts() {
    // A missing side file, or one of another machine file or torn: the machine file's counts.
    auto text = platform::machine::ReadWholeFile(root_ / IoCountsFileName, MaxTextBytes);
    ioHead_ = text ? text->substr(0, IoCountsHeadBytes) : std::string();
    if (text) ApplyIoCounts(*text, machinePrint_, machine_);
}

bool MachineStore::SaveIoCounts(std::string* error) {
    // The sequence only grows, whatever this process saw last, so every write shows.
    std::string head;
    if (!ReadIoHead(head, error)) return false;
    const uint64_t sequence = std::max(IoCountsSequence(head), IoCountsSequence(ioHead_)) + 1;
    std::string text = WriteIoCounts(machine_, sequence, machinePrint_);
    ioHead_.clear();  // unknown until written
    if (!RewriteInPlace(root_ / IoCountsFileName, text, error)) return false;
    ioHead_ = text.substr(0, IoCountsHeadBytes);
    return true;
}

bool MachineStore::Save(std::string* error) {
    fs::path file = root_ / MachineFileName;
    key_.reset();
    const std::string text = WriteMachine(machine_);
    if (!platform::machine::WriteFileAtomic(file, text, 0600, error)) return false;
    // The side file follows the new machine file, so that counts of the last one never apply.
    machinePrint_ = MachineTextPrint(text);
    if (!SaveIoCounts(error)) return false;
    FileKey key;
    if (StatFile(file, key)) key_ = key;
    return true;
}

bool MachineStore::Update(const std::function<bool(Machine&, Journal&)>& fn, std::string* error) {
    std::lock_guard<std::mutex> guard(mutex_);
    fs::path root = platform::machine::MachineRoot();
    FileLock lock(root / MachineFileName, FileLock::Mode::Exclusive);
    if (!lock.Held()) {
        if (error) *error = lock.Error();
        return false;
    }
    return UpdateLocked(fn, root, error);
}

bool MachineStore::UpdateUnlessBusy(const std::function<bool(Machine&, Journal&)>& fn, bool& busy, std::string* error) {
    busy = false;
    std::unique_lock<std::mutex> guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock()) {
        busy = true;
        return false;
    }
    fs::path root = platform::machine::MachineRoot();
    FileLock lock(root / MachineFileName, FileLock::Mode::Exclusive, FileLock::Wait::No);
    if (!lock.Held()) {
        busy = lock.Busy();
        if (error) *error = lock.Error();
        return false;
    }
    return UpdateLocked(fn, root, error);
}

bool MachineStore::UpdateLocked(const std::function<bool(Machine&, Journal&)>& fn, const fs::path& root,
                                std::string* error) {
    if (!Load(root, error)) return false;
    // Background work that ended by now finishes before the call sees the machine, and work
    // the call's clock move ends finishes after it.
    const uint64_t counted = CountedRequests(machine_);
    bool changed = SettleJobs(machine_);
    try {
        changed = fn(machine_, *journal_) || changed;
    } catch (const std::exception& ex) {
        // A fault of the simulator itself: the machine may be half changed, so the file's
        // last sound machine is read again next time and nothing is saved.
        key_.reset();
        if (error) *error = std::string("the simulated controller failed: ") + ex.what();
        return false;
    } catch (...) {
        key_.reset();
        if (error) *error = "the simulated controller failed";
        return false;
    }
    changed = SettleJobs(machine_) || changed;
    if (!changed) return CountedRequests(machine_) == counted || SaveIoCounts(error);
    if (std::string why = CheckMachine(machine_); !why.empty()) {
        key_.reset();  // the file still holds the last sound machine; read it again next time
        if (error) *error = why;
        return false;
    }
    return Save(error);
}

bool MachineStore::Replace(const Machine& m, const std::optional<std::string>& osFile, std::string* error) {
    std::lock_guard<std::mutex> guard(mutex_);
    fs::path root = platform::machine::MachineRoot();
    FileLock lock(root / MachineFileName, FileLock::Mode::Exclusive);
    if (!lock.Held()) {
        if (error) *error = lock.Error();
        return false;
    }
    if (root != root_ || !journal_) {
        root_ = root;
        ioHead_.clear();
        journal_.emplace(root / JournalFileName);
    }
    if (osFile && !platform::machine::WriteFileAtomic(root / OsFileName, *osFile, 0600, error)) return false;
    machine_ = m;
    if (!Save(error)) return false;
    RemoveSectorFiles(root);
    if (!SeedPartitionTables(machine_, root, error)) return false;
    return journal_->Clear(error);
}

}  // namespace sim
