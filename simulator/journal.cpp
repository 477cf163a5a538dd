#include "simulator/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/machine/machine_root.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

std::string Failure(const char* what, const std::filesystem::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

int OpenForAppend(const std::filesystem::path& p) {
    return ::open(p.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The sequence number at the start of a line; 0 when it has none.
uint64_t LeadingSequence(std::string_view line) {
    size_t sp = line.find(' ');
    return ParseUnsigned(line.substr(0, sp), UINT64_MAX).value_or(0);
}

uint64_t FirstSequence(int fd) {
    char head[32] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    return n > 0 ? LeadingSequence(std::string_view(head, static_cast<size_t>(n))) : 0;
}

// The last line ends at size - 1 (or is torn): search backwards for the newline before it.
uint64_t LastSequence(int fd, uint64_t size) {
    if (size == 0) return 0;
    std::string tail;
    off_t start = static_cast<off_t>(size) - 1;
    while (start > 0 && tail.find('\n') == std::string::npos) {
        off_t from = std::max<off_t>(0, start - 4096);
        std::string chunk(static_cast<size_t>(start - from), '\0');
        if (::pread(fd, chunk.data(), chunk.size(), from) != static_cast<ssize_t>(chunk.size())) break;
        tail = chunk + tail;
        start = from;
    }
    size_t nl = tail.rfind('\n');
    return LeadingSequence(nl == std::string::npos ? std::string_view(tail) : std::string_view(tail).substr(nl + 1));
}

// The last sequence number of a closed file; 0 when it is missing or has none.
uint64_t LastSequenceOf(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    uint64_t last = ::fstat(fd, &st) == 0 ? LastSequence(fd, static_cast<uint64_t>(st.st_size)) : 0;
    ::close(fd);
    return last;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Appends the complete lines of `text` that decode as entries.
void DecodeLines(std::string_view text, std::vector<JournalEntry>& out) {
    size_t p = 0;
    while (p < text.size()) {
        size_t q = text.find('\n', p);
        if (q == std::string_view::npos) break;  // a line still being written, or torn
        JournalEntry e;
        if (DecodeJournalLine(text.substr(p, q - p), e)) out.push_back(std::move(e));
        p = q + 1;
    }
}

}  // namespace

std::filesystem::path Journal::PreviousPath(const std::filesystem::path& current) {
    std::filesystem::path p = current;
    p += ".old";
    return p;
}

Journal::~Journal() { CloseCurrent(); }

void Journal::CloseCurrent() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    known_ = Known{};
}

uint64_t Journal::Entries(const Known& k) {
    if (k.size == 0) return 0;
    // A head that does not read as an entry counts the entries since the last number restart.
    if (k.first == 0 || k.last < k.first) return k.last;
    return k.last - k.first + 1;
}

void Journal::ReadEnds(uint64_t size) {
    known_.size = size;
    known_.first = size > 0 ? FirstSequence(fd_) : 0;
    // An empty current file follows a rotation: the numbers go on from the previous one.
    known_.last = size > 0 ? LastSequence(fd_, size) : LastSequenceOf(previous_);
}

bool Journal::OpenAtPath(uint64_t& size, std::string* error) {
    CloseCurrent();
    struct stat st {};
    fd_ = OpenForAppend(path_);
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        if (error) *error = Failure("cannot open", path_);
        CloseCurrent();
        return false;
    }
    known_.dev = st.st_dev;
    known_.ino = st.st_ino;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool Journal::OpenCurrent(std::string* error) {
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    if (fd_ >= 0 && exists && st.st_dev == known_.dev && st.st_ino == known_.ino) {
        // The same file; another process appended when its size moved.
        if (static_cast<uint64_t>(st.st_size) != known_.size) ReadEnds(static_cast<uint64_t>(st.st_size));
        return true;
    }
    uint64_t size = 0;
    if (!OpenAtPath(size, error)) return false;
    ReadEnds(size);
    return true;
}

bool Journal::Rotate(std::string* error) {
    if (::rename(path_.c_str(), previous_.c_str()) != 0) {
        if (error) *error = Failure("cannot rotate", path_);
        return false;  // the entry still goes to the current file
    }
    const uint64_t last = known_.last;
    uint64_t size = 0;
    if (!OpenAtPath(size, error)) return false;
    ReadEnds(size);
    known_.last = std::max(known_.last, last);  // the previous file just taken holds the last number
    return true;
}

bool Journal::Append(JournalEntry& e, uint32_t limit, std::string* error) {
    if (!OpenCurrent(error)) return false;
    const bool ok = Entries(known_) < limit || Rotate(error);
    if (fd_ < 0) return false;
    e.sequence = known_.last + 1;
    const std::string line = EncodeJournalLine(e);
    if (!WriteAll(fd_, line)) {
        if (error) *error = Failure("cannot write", path_);
        CloseCurrent();  // what reached the file is unknown: read it again next time
        return false;
    }
    if (known_.first == 0) known_.first = e.sequence;
    known_.last = e.sequence;
    known_.size += line.size();
    return ok;
}

std::optional<std::vector<JournalEntry>> Journal::Read(uint32_t limit, std::string* error) const {
    std::vector<JournalEntry> out;
    for (const std::filesystem::path* p : {&previous_, &path_}) {
        std::error_code ec;
        if (!std::filesystem::exists(*p, ec)) continue;
        auto text = platform::machine::ReadWholeFile(*p, SIZE_MAX, error);
        if (!text) return std::nullopt;
        DecodeLines(*text, out);
    }
    if (out.size() > limit) out.erase(out.begin(), out.end() - limit);
    return out;
}

bool Journal::Clear(std::string* error) {
    CloseCurrent();
    if (::unlink(previous_.c_str()) != 0 && errno != ENOENT) {
        if (error) *error = Failure("cannot remove", previous_);
        return false;
    }
    return platform::machine::WriteFileAtomic(path_, "", 0600, error);
}

}  // namespace sim
