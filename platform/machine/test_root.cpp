/*
 * Points RAIDSUITE_ROOT at a uniquely named temporary directory and, on destruction, restores or
 * unsets the variable before deleting the directory.
 */
#include "test_root.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace platform::machine {

ScopedMachineRoot::ScopedMachineRoot() {
    if (const char* old = std::getenv("RAIDSUITE_ROOT")) {
        // Copied, because the setenv below may invalidate the pointer getenv returned.
        previous_ = old;
        hadPrevious_ = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "raidsuite-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
    ::setenv("RAIDSUITE_ROOT", path_.c_str(), 1);
}

ScopedMachineRoot::~ScopedMachineRoot() {
    if (hadPrevious_) ::setenv("RAIDSUITE_ROOT", previous_.c_str(), 1);
    else ::unsetenv("RAIDSUITE_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace platform::machine
