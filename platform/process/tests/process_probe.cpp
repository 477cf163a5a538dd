// A program for the process tests: exits with a code, ends by a signal, or writes what it
// was given (its arguments, its open descriptors) to a file.
//   process_probe exit N
//   process_probe signal N
//   process_probe args FILE ARG...   writes each ARG followed by a NUL byte
//   process_probe fds FILE           writes the numbers of its open descriptors above 2
//   process_probe env NAME           prints argv[0] and the variable's value (or "(unset)")

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    std::string mode = argv[1];
    if (mode == "exit") return std::atoi(argv[2]);
    if (mode == "signal") {
        ::raise(std::atoi(argv[2]));
        return 101;
    }
    if (mode == "env") {
        const char* value = std::getenv(argv[2]);
        std::printf("%s %s\n", argv[0], value ? value : "(unset)");
        return 0;
    }
    std::ofstream out(argv[2], std::ios::binary);
    if (!out) return 102;
    if (mode == "args") {
        for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
        return 0;
    }
    if (mode == "fds") {
        int self = -1;
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir) return 103;
        self = ::dirfd(dir);
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            // Its own directory stream and the file it writes to are the probe's.
            if (fd > 2 && fd != self) out << fd << '\n';
        }
        ::closedir(dir);
        return 0;
    }
    return 104;
}
