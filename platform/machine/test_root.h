#pragma once
// For tests: a fresh machine directory, set as RAIDSUITE_ROOT for the life of the object
// and removed afterwards.

#include <filesystem>
#include <string>

namespace platform::machine {

class ScopedMachineRoot {
public:
    ScopedMachineRoot();
    ~ScopedMachineRoot();
    ScopedMachineRoot(const ScopedMachineRoot&) = delete;
    ScopedMachineRoot& operator=(const ScopedMachineRoot&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace platform::machine
