/*
 * Keeps the mail queue as plain files and turns a queued mail back into an SMTP envelope.
 * WaitingMails lists the outbox, ReadEnvelope gets sender and recipients from a mail's headers,
 * and PendingRecipients narrows them to those still unserved. Afterwards a mail goes to the sent
 * or the failed folder, or stays with a new pending list. All state is on disk: a .pending file
 * beside a waiting mail and a .why file beside a failed one, both found by swapping the mail's
 * extension.
 */
#include "platform/mail/outbox.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/machine_root.h"
#include "platform/mail/mapi.h"

namespace platform::mail {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxEnvelopeRecipients = 100;

// `name` must be given in lower case, as just the line's letters are folded. The colon has to
// follow at once: "To: x" matches "to", "Tone: x" does not.
bool FieldIs(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != name[i]) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "address" or "Name <address>": the address, checked as a recipient name is.
std::string AddressOf(std::string_view text) {
    text = Trim(text);
    // A tab passes here because folded lines may have been joined with one. Other control
    // characters refuse the text before it is taken apart.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return {};
    // The last '<' counts, so one inside the display name does no harm. After the '>' only blanks
    // may follow.
    const size_t open = text.rfind('<');
    if (open != std::string_view::npos) {
        const size_t close = text.find('>', open);
        if (close == std::string_view::npos || Trim(text.substr(close + 1)) != "") return {};
        text = text.substr(open + 1, close - open - 1);
    }
    // MailAddressOf would complete a bare name with "@localhost"; a header must hold the full
    // address, so it is refused first.
    if (text.find('@') == std::string_view::npos) return {};
    return MailAddressOf(text);
}

}  // namespace

fs::path OutboxFolder() { return platform::machine::MachinePath("mail") / "outbox"; }
fs::path SentFolder() { return platform::machine::MachinePath("mail") / "sent"; }
fs::path FailedFolder() { return platform::machine::MachinePath("mail") / "failed"; }

std::string OutboxMailName(long long milliseconds, pid_t process, unsigned sequence) {
    char text[64];
    // Fifteen digits for the time make names sort by time as text: 1700000000000, process 42,
    // sequence 7 give "001700000000000.42.00000007".
    std::snprintf(text, sizeof text, "%015lld.%d.%08u", milliseconds, int(process), sequence);
    return text;
}

std::vector<fs::path> WaitingMails(size_t limit, size_t* total) {
    struct Entry {
        fs::file_time_type written;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // With the error code, a folder that does not exist yet gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(OutboxFolder(), ec)) {
        std::error_code fileEc;
        // The extension keeps .pending files out of the list.
        if (e.path().extension() != ".eml" || !e.is_regular_file(fileEc)) continue;
        const auto written = e.last_write_time(fileEc);
        // A mail that another process moved away since the listing has no time to read and is left
        // out.
        if (!fileEc) entries.push_back({written, e.path()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The name breaks ties, so mails with equal file times still have a fixed order.
        return a.written != b.written ? a.written < b.written : a.path.filename() < b.path.filename();
    });
    // Counted before the limit cuts the list, so a caller can tell that more are waiting.
    if (total) *total = entries.size();
    std::vector<fs::path> out;
    for (size_t i = 0; i < entries.size() && i < limit; ++i) out.push_back(entries[i].path);
    return out;
}

namespace {

constexpr size_t kMaxSideFileBytes = 64 * 1024;

// Just the last extension is swapped, although the name has dots of its own:
// "001700000000000.42.00000007.eml" becomes "001700000000000.42.00000007.pending".
fs::path SideFile(const fs::path& mail, const char* extension) {
    fs::path p = mail;
    return p.replace_extension(extension);
}

}  // namespace

bool MoveToSent(const fs::path& mail, std::string& error) {
    std::error_code ec;
    fs::create_directories(SentFolder(), ec);
    // Overwrites ec, so a folder that could not be created shows up as the failed rename.
    fs::rename(mail, SentFolder() / mail.filename(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // Removed only after the move: if the rename fails, the mail still waits and needs its list,
    // or recipients already served would get it again.
    fs::remove(SideFile(mail, ".pending"), ec);
    return true;
}

bool PutInFailed(const fs::path& mail, const std::vector<RecipientRefusal>& refused, bool keep, std::string& error) {
    std::error_code ec;
    fs::create_directories(FailedFolder(), ec);
    const fs::path target = FailedFolder() / mail.filename();
    const fs::path why = SideFile(target, ".why");
    // The write below replaces the whole file, so the lines of earlier refusals are read first and
    // carried over.
    std::string lines = platform::machine::ReadWholeFile(why, kMaxSideFileBytes).value_or("");
    for (const RecipientRefusal& r : refused) lines += r.address + ": " + r.answer + "\n";
    // The reasons are written before the mail moves. When this fails, the mail is still in the
    // outbox and nothing is lost.
    if (!platform::machine::WriteFileAtomic(why, lines, 0600, &error)) return false;
    // A mail refused for one recipient and later for another is kept once.
    if (keep) {
        if (!fs::exists(target, ec)) fs::copy_file(mail, target, ec);
    } else {
        // Moving takes the mail out of the queue, and its pending list has no further use.
        fs::rename(mail, target, ec);
        if (!ec) fs::remove(SideFile(mail, ".pending"), ec);
    }
    if (!ec) return true;
    error = ec.message();
    return false;
}

std::vector<std::string> PendingRecipients(const fs::path& mail, const std::vector<std::string>& to) {
    const auto text = platform::machine::ReadWholeFile(SideFile(mail, ".pending"), kMaxSideFileBytes);
    // A missing file means that nobody was served yet. An existing but empty file gives an empty
    // list instead.
    if (!text) return to;
    std::vector<std::string> pending;
    for (std::string_view rest = *text; !rest.empty();) {
        const size_t eol = rest.find('\n');
        const std::string address(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        // Drops addresses the mail does not name, and repeated ones, so the file can narrow the
        // recipients but not add to them.
        if (std::find(to.begin(), to.end(), address) != to.end() &&
            std::find(pending.begin(), pending.end(), address) == pending.end())
            pending.push_back(address);
    }
    return pending;
}

bool WritePendingRecipients(const fs::path& mail, const std::vector<std::string>& to, std::string& error) {
    std::string text;
    // One address a line, the form PendingRecipients reads back. The list replaces the earlier one
    // whole.
    for (const std::string& address : to) text += address + "\n";
    return platform::machine::WriteFileAtomic(SideFile(mail, ".pending"), text, 0600, &error);
}

bool ReadEnvelope(std::string_view mail, SmtpEnvelope& out, std::string& error) {
    size_t end = mail.find("\r\n\r\n");
    if (end == std::string_view::npos) end = mail.find("\n\n");
    if (end == std::string_view::npos || end > kMaxHeaderBytes) {
        // Both failures share this branch; `end` still tells them apart.
        error = end == std::string_view::npos ? "no end of the headers" : "headers beyond 64 KiB";
        return false;
    }
    std::string_view head = mail.substr(0, end);
    // Unfolded fields: a line that starts with a blank continues the one before.
    std::vector<std::string> fields;
    while (!head.empty()) {
        const size_t eol = head.find('\n');
        // Lines are cut at LF and a CR before it is dropped, so CRLF and bare LF both work. A fold
        // keeps its leading blank, which separates the joined parts.
        std::string_view line = head.substr(0, eol);
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if ((line.starts_with(' ') || line.starts_with('\t')) && !fields.empty()) fields.back() += line;
        else fields.emplace_back(line);
    }
    SmtpEnvelope envelope;
    for (const std::string& f : fields) {
        if (FieldIs(f, "from")) {
            // 5 skips "from:", as 3 skips "to:" below. A second From replaces the first, whereas
            // several To fields add up.
            envelope.from = AddressOf(std::string_view(f).substr(5));
            if (envelope.from.empty()) {
                error = "the sender is no address";
                return false;
            }
        } else if (FieldIs(f, "to")) {
            std::string_view list = std::string_view(f).substr(3);
            while (!list.empty()) {
                const size_t comma = list.find(',');
                const std::string address = AddressOf(list.substr(0, comma));
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                // An empty entry, as in "a@b,,c@d", refuses the whole mail instead of being
                // skipped. The count is tested before the push, so exactly 100 recipients pass.
                if (address.empty() || envelope.to.size() == kMaxEnvelopeRecipients) {
                    error = address.empty() ? "a recipient is no address" : "more than 100 recipients";
                    return false;
                }
                envelope.to.push_back(address);
            }
        }
    }
    if (envelope.from.empty() || envelope.to.empty()) {
        error = envelope.from.empty() ? "no sender" : "no recipient";
        return false;
    }
    // The last '@' starts the domain: "prog@host1" gives "host1". A name beyond plain ASCII falls
    // back to "localhost" below.
    const size_t at = envelope.from.rfind('@');
    // The client names itself by the sender's domain when that is a plain host name.
    envelope.helo = envelope.from.substr(at + 1);
    const bool plain = std::all_of(envelope.helo.begin(), envelope.helo.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
    if (!plain || envelope.helo.empty()) envelope.helo = "localhost";
    // Assigned only on success, so a failed call leaves the caller's envelope as it was.
    out = std::move(envelope);
    return true;
}

}  // namespace platform::mail
