#pragma once
// The outbox is the queue of mail: MAPISendMail writes each mail there as a file of its own,
// and a mail leaves it, for mail/sent/, only once a server took it. Names sort in the order
// the mails were written. A mail no server will take for a recipient goes to mail/failed/ for
// that recipient, and a mail some recipients already have waits only for the others.

#include <sys/types.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/smtp_client.h"

namespace platform::mail {

inline constexpr size_t kMaxMailBytes = 1 << 20;

std::filesystem::path OutboxFolder();  // mail/outbox of the machine directory
std::filesystem::path SentFolder();    // mail/sent
std::filesystem::path FailedFolder();  // mail/failed

// A new mail's name (without ".eml"): milliseconds, process and sequence, zero-padded.
std::string OutboxMailName(long long milliseconds, pid_t process, unsigned sequence);

// The mails waiting, oldest first (by the time they were written, then by name), at most
// `limit` of them; `total` (when given) counts all that wait.
std::vector<std::filesystem::path> WaitingMails(size_t limit, size_t* total = nullptr);

// Moves a mail the server took to mail/sent/; false with `error` when it cannot.
bool MoveToSent(const std::filesystem::path& mail, std::string& error);

// Puts a mail refused for good into mail/failed/ (moved, or copied when `keep` because it still
// goes to others) and adds a line for each refused recipient, "address: reply", to NAME.why
// beside it. False with `error` when it cannot.
bool PutInFailed(const std::filesystem::path& mail, const std::vector<RecipientRefusal>& refused, bool keep,
                 std::string& error);

// The recipients an outbox mail still waits for when others already have it (NAME.pending
// beside it, only addresses of `to` counted); `to` itself when there is no such file.
std::vector<std::string> PendingRecipients(const std::filesystem::path& mail, const std::vector<std::string>& to);
bool WritePendingRecipients(const std::filesystem::path& mail, const std::vector<std::string>& to, std::string& error);

// The envelope of an outbox mail, from its From and To headers (folded lines joined,
// "Name <address>" taken as the address). False with `error` for a mail without them, with a
// header section beyond 64 KiB, or with an address the SMTP commands cannot carry.
bool ReadEnvelope(std::string_view mail, SmtpEnvelope& out, std::string& error);

}  // namespace platform::mail
