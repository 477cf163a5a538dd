// pellumcall: calls an export of libpellum.so the way the setup program does, for tests and
// people. It loads the library of its own build (../lib beside its folder), prints the
// export's result and what it means on a line ("1 (OK)") and exits 0 when the export did its
// work, 3 with the meaning on standard error too when the export reports a failure; 2 for a
// usage error, 1 when the library or the export cannot be loaded.

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: pellumcall UnRegMfc FOLDER\n"
    "       pellumcall LockedRegistryRemoval\n"
    "       pellumcall Dialogs KEYWORD\n";

// What the setup program reads in an export's result.
std::string Meaning(const std::string& command, long long result) {
    const std::string number = std::to_string(result);
    if (command == "Dialogs") {
        if (result == 1) return "OK";
        if (result == 2) return "Cancel";
        if (result == 0) return "no box: not a keyword of Dialogs";
        return "not an answer of Dialogs";
    }
    if (command == "LockedRegistryRemoval") {
        // The result of deleting the uninstall entry, a registry status.
        if (result == 0) return "the uninstall entry was deleted";
        if (result == 2) return "there was no uninstall entry";
        if (result == 5) return "access to the uninstall entry was denied";
        return "the uninstall entry could not be deleted: registry error " + number;
    }
    // UnRegMfc: the command interpreter's result, the exit code of regsvr32.
    if (result == 0) return "regsvr32 unregistered the library";
    if (result == -1)
        return "not run: the folder holds a double quote or makes the command too long, or regsvr32 cannot be "
               "started";
    if (result == 2) return "regsvr32 refused its arguments";
    if (result == 3) return "regsvr32 found no library there, or cannot read it";
    if (result == 5) return "regsvr32 could not remove every registry key of the library";
    return "regsvr32 exited " + number;
}

// Whether a result tells the setup program that the export could not do its work. A Cancel in
// the box is the user's answer, and an uninstall entry that was not there needs no removal.
bool Failed(const std::string& command, long long result) {
    if (command == "Dialogs") return result != 1 && result != 2;
    if (command == "LockedRegistryRemoval") return result != 0 && result != 2;
    return result != 0;
}

using UnRegMfcFn = int (*)(const char*);
using LockedRegistryRemovalFn = int32_t (*)();
using DialogsFn = int (*)(const char*, void*);

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    const bool usable = (command == "UnRegMfc" && argc == 3) || (command == "LockedRegistryRemoval" && argc == 2) ||
                        (command == "Dialogs" && argc == 3);
    if (!usable) {
        std::cerr << kUsage;
        return 2;
    }
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "pellumcall: cannot find its own folder: " << ec.message() << "\n";
        return 1;
    }
    const std::filesystem::path library = self.parent_path().parent_path() / "lib" / "libpellum.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "pellumcall: " << ::dlerror() << "\n";
        return 1;
    }
    void* symbol = ::dlsym(handle, command.c_str());
    if (!symbol) {
        std::cerr << "pellumcall: " << library.string() << " has no export " << command << "\n";
        ::dlclose(handle);
        return 1;
    }
    long long result = 0;
    if (command == "UnRegMfc") result = reinterpret_cast<UnRegMfcFn>(symbol)(argv[2]);
    else if (command == "LockedRegistryRemoval") result = reinterpret_cast<LockedRegistryRemovalFn>(symbol)();
    else result = reinterpret_cast<DialogsFn>(symbol)(argv[2], nullptr);
    const std::string meaning = Meaning(command, result);
    std::cout << result << " (" << meaning << ")\n" << std::flush;
    ::dlclose(handle);
    if (!Failed(command, result)) return 0;
    std::cerr << "pellumcall: " << command << " failed: " << meaning << "\n";
    return 3;
}
