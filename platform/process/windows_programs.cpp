#include "windows_programs.h"

#include <link.h>

#include <array>
#include <cstdint>

#include "platform/registry/name_compare.h"
#include "process.h"

namespace platform::process {

namespace fs = std::filesystem;

namespace {

struct WindowsProgram {
    std::string_view windowsName;
    std::string_view standIn;
};

constexpr std::array<WindowsProgram, 1> kPrograms{{
    {"regsvr32.exe", "regsvr32"},
}};

struct ImageSearch {
    uintptr_t address = 0;
    bool found = false;
    std::string name;
};

// Callback of dl_iterate_phdr: 0 moves on to the next object, 1 ends the walk with the result in
// `data`.
int FindImage(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ImageSearch*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address < start + ph.p_memsz) {
            search->found = true;
            search->name = info->dlpi_name ? info->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

}  // namespace

std::optional<fs::path> OwnImagePath() {
    ImageSearch search;
    // A function of this file lies in the image it was linked into, so its address identifies that
    // image.
    search.address = reinterpret_cast<uintptr_t>(&FindImage);
    dl_iterate_phdr(&FindImage, &search);
    if (!search.found) return std::nullopt;
    // The main program has no name of its own in the list of loaded objects.
    fs::path image = search.name.empty() ? fs::path("/proc/self/exe") : fs::path(search.name);
    std::error_code ec;
    fs::path real = fs::canonical(image, ec);
    if (ec) return std::nullopt;
    return real;
}

std::optional<fs::path> WindowsProgramPath(std::string_view name) {
    for (const auto& p : kPrograms) {
        if (!platform::registry::NamesEqual(name, p.windowsName)) continue;
        auto image = OwnImagePath();
        if (!image) return std::nullopt;
        // For example /b/lib/x.so gives /b/bin/regsvr32. Whether the file exists shows only when
        // it is started.
        return image->parent_path().parent_path() / "bin" / p.standIn;
    }
    return std::nullopt;
}

int RunWindowsProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    auto program = WindowsProgramPath(argv[0]);
    if (!program) return -1;
    return RunProcess(program->string(), argv);
}

}  // namespace platform::process
