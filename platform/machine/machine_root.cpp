#include "machine_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform::machine {

namespace fs = std::filesystem;

fs::path MachineRoot() {
    fs::path root;
    if (const char* env = std::getenv("RAIDSUITE_ROOT"); env && *env) {
        root = env;
    } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
        root = fs::path(xdg) / "raidsuite";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = fs::path(home) / ".local" / "state" / "raidsuite";
    } else {
        root = fs::current_path() / "raidsuite-state";
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        fs::create_directories(root, ec);
        ::chmod(root.c_str(), 0700);
    }
    return root;
}

bool CheckMachineRoot(std::string& error) {
    const fs::path root = MachineRoot();
    auto fail = [&](const std::string& why) {
        error = "machine directory " + root.string() + ": " + why;
        return false;
    };
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (!fs::exists(st)) {
        fs::create_directories(root, ec);
        return fail("cannot be created: " + (ec ? ec.message() : std::string("it does not exist")));
    }
    if (!fs::is_directory(st)) return fail("is not a directory");
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
        return fail("cannot be used: " + std::string(std::strerror(errno)));
    return true;
}

fs::path MachinePath(std::string_view name) { return MachineRoot() / fs::path(name); }

std::optional<std::string> ReadWholeFile(const fs::path& path, size_t maxBytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        data.append(buffer, static_cast<size_t>(in.gcount()));
        if (data.size() > maxBytes) {
            if (error) *error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return data;
}

namespace {

constexpr size_t kTemporarySuffix = 6;  // the XXXXXX of mkstemp
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

bool IsTemporaryOf(const std::string& name, const std::string& target) {
    const std::string head = "." + target + ".";
    if (name.size() != head.size() + kTemporarySuffix || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A write killed between its temporary file and the rename leaves the temporary behind. One
// older than a minute belongs to no write still running: remove it.
void RemoveStaleTemporaries(const fs::path& path) {
    std::error_code ec;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string target = path.filename().string();
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsTemporaryOf(it->path().filename().string(), target)) continue;
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
        const auto written = it->last_write_time(entryError);
        if (!entryError && now - written > kStaleTemporaryAge) fs::remove(it->path(), entryError);
    }
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view contents, unsigned mode, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a temporary file for " + path.string());
    ::fchmod(fd, static_cast<mode_t>(mode));
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            errno = saved;
            return fail("cannot write " + tmpl);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot flush " + tmpl);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot replace " + path.string());
    }
    RemoveStaleTemporaries(path);
    return true;
}

}  // namespace platform::machine
