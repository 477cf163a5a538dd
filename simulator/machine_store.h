#pragma once
// The machine of the current machine directory, shared by every process that uses it.
// Each operation takes the machine's file lock, reloads the machine file when another
// process replaced it since (otherwise the parsed machine is reused, so a request costs a
// lock, a stat and a read of the I/O counters' head), runs, and writes the file back
// atomically only when the machine changed. A call that only counted I/O rewrites the small
// side file of the counters in place instead (io_counts_file.h).

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "simulator/journal.h"
#include "simulator/machine/machine.h"

namespace sim {

// False, with `what` in `error` when the caller wants it: how the operations below refuse.
inline bool FailWith(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

inline constexpr const char* MachineFileName = "controllers.txt";
inline constexpr const char* JournalFileName = "controllers.journal";
inline constexpr const char* OsFileName = "os";

class MachineStore {
public:
    static MachineStore& Instance();

    // Runs `fn` on the machine and the journal under the exclusive lock. `fn` returns true
    // when it changed the machine. A missing machine file is seeded with the default
    // sample first. False (with `error`) when the machine cannot be loaded or saved.
    bool Update(const std::function<bool(Machine&, Journal&)>& fn, std::string* error = nullptr);
    // Same, but without waiting: while another call holds the machine (a request in
    // flight) nothing runs, `busy` is set and the result is false.
    bool UpdateUnlessBusy(const std::function<bool(Machine&, Journal&)>& fn, bool& busy, std::string* error = nullptr);

    // Replaces the machine with `m` (already checked), writes `osFile` when given and
    // clears the journal.
    bool Replace(const Machine& m, const std::optional<std::string>& osFile, std::string* error = nullptr);

    // Whether a machine directory without a machine file may be seeded with a sample: only one
    // the simulator has not used yet. Otherwise `error` names the file and why it is refused.
    static bool MayBecomeNewMachine(const std::filesystem::path& root, std::string* error);

private:
    MachineStore() = default;

    struct FileKey {
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileKey&) const = default;
    };
    bool StatFile(const std::filesystem::path& p, FileKey& key);
    // Under the lock: makes `machine_` the machine of the file at `file`.
    bool Load(const std::filesystem::path& root, std::string* error);
    bool Save(std::string* error);
    // Under the lock: the counters of the side file when another process wrote it since.
    bool ReadIoHead(std::string& head, std::string* error);
    bool RefreshIoCounts(std::string* error);
    void LoadIoCounts();
    bool SaveIoCounts(std::string* error);
    bool UpdateLocked(const std::function<bool(Machine&, Journal&)>& fn, const std::filesystem::path& root,
                      std::string* error);

    std::mutex mutex_;
    std::filesystem::path root_;  // the directory the cache belongs to
    std::optional<FileKey> key_;  // of the file the cache was read from or written to
    Machine machine_;
    uint64_t machinePrint_ = 0;  // of the machine file's text
    std::string ioHead_;         // the side file's head as last read or written
    std::optional<Journal> journal_;
};

}  // namespace sim
