// pellumcall: calls an export of libpellum.so the way the setup program does, for tests and
// people. It loads the library of its own build (../lib beside its folder), prints the
// export's result alone on a line and exits 0; 2 for a usage error, 1 when the library or the
// export cannot be loaded.

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage = "usage: pellumcall UnRegMfc FOLDER\n"
                               "       pellumcall LockedRegistryRemoval\n"
                               "       pellumcall Dialogs KEYWORD\n";

using UnRegMfcFn = int (*)(const char*);
using LockedRegistryRemovalFn = int32_t (*)();
using DialogsFn = int (*)(const char*, void*);

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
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
    std::cout << result << "\n" << std::flush;
    ::dlclose(handle);
    return 0;
}
