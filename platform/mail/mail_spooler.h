#pragma once
// The spooler: takes the outbox's mails to the SMTP server of mail.conf on a thread of its own,
// so that whoever queued them never waits for the network. Each round, asked for with Kick,
// tries the waiting mails oldest first, at most a bounded number, one at a time over one
// session. A recipient the server refuses for good (5xx, or an address it cannot take) gets
// no more tries: the mail goes to mail/failed/ for it. A recipient refused for now (4xx) is
// paused, and its mails wait in order, each pause twice the one before. A server that cannot
// be reached ends the round and is tried again after the first pause, never a longer one, so
// that mail goes within one pause of its return (a Kick, new mail, tries it at once). A mail
// whose transaction breaks the session waits and the round goes on with the next mail on a
// new session, and is tried again after the first pause; after kMaxBrokenSessions such breaks
// it goes to mail/failed/. A round that stops at its bound goes on after the first pause.
// When a pause ends the spooler starts a round by itself. Every attempt is reported,
// recipient by recipient. Stop ends the current wait at once and joins the thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/mail/smtp_client.h"

namespace platform::mail {

inline constexpr size_t kMailsPerRound = 64;  // twice the most recipients a poll writes for

inline constexpr std::chrono::milliseconds kFirstRetryPause{60000};
inline constexpr std::chrono::milliseconds kLongestRetryPause{3600 * 1000};
// The sessions one mail may break (the connection lost during its transaction) before it is
// given up; the server that takes the other mails is not at fault for it.
inline constexpr unsigned kMaxBrokenSessions = 3;

struct DeliveryReport {
    std::string mail;             // the file's name in the outbox
    std::vector<std::string> to;  // empty when the mail could not be read
    bool sent = false;
    bool failed = false;                      // refused for good: the mail is in mail/failed/ for them
    bool stopped = false;                     // the attempt was cut short by Stop
    std::string answer;                       // the server's answer, or why there was none
    size_t waiting = 0;                       // mails left in the outbox after this attempt
    std::chrono::milliseconds retryAfter{0};  // the pause before the next try, when it waits
    bool serverUnreachable = false;           // no session: the server is tried again after the first pause
    unsigned brokenSessions = 0;              // the sessions this mail's transaction has broken so far
};

class MailSpooler {
public:
    explicit MailSpooler(size_t perRound = kMailsPerRound);
    ~MailSpooler();
    MailSpooler(const MailSpooler&) = delete;
    MailSpooler& operator=(const MailSpooler&) = delete;

    // The first pause after a temporary refusal (later ones double, up to kLongestRetryPause, or
    // the first when that is longer), the pause after a failed connection, and the pause before
    // a round that stopped at its bound goes on.
    void SetFirstRetryPause(std::chrono::milliseconds pause);
    // One more round as soon as the current one is over (rounds asked for meanwhile are one).
    void Kick();
    // Ends the round under way at its current wait and joins the thread; Kick starts it again.
    void Stop();
    // A round is under way or asked for.
    bool Busy() const;
    // A round will start by itself when a pause ends.
    bool RetryPlanned() const;
    bool HasReports() const;
    // The reports since the last call, in the order of the attempts.
    std::vector<DeliveryReport> TakeReports();

private:
    using Clock = std::chrono::steady_clock;
    struct Pause {
        unsigned failures = 0;
        Clock::time_point until{};
    };

    struct RoundState;

    void Run();
    // `kicked`: asked for, not started by a pause's end.
    void Round(bool kicked);
    // One outbox mail of the round: read, sent to its recipients that are due, moved on.
    void TryMail(const std::filesystem::path& mail, RoundState& round);
    void TakeUnreadable(const std::filesystem::path& mail, const std::optional<std::string>& text,
                        const std::string& error, RoundState& round);
    // The session broke during the mail's transaction: it waits, or after too many breaks fails.
    void TakeBrokenSession(const std::filesystem::path& mail, DeliveryReport report,
                           const std::vector<std::string>& waiting, RoundState& round);
    void TakeDelivery(const std::filesystem::path& mail, const DeliveryReport& report, const SmtpDelivery& delivery,
                      std::vector<std::string> waiting, size_t pending, RoundState& round);
    void Report(DeliveryReport report);
    std::chrono::milliseconds Lengthen(Pause& pause);
    std::chrono::milliseconds PauseServer();
    Clock::time_point NextRetry(const RoundState& round) const;

    const size_t perRound_;
    std::atomic<long long> firstPauseMs_{kFirstRetryPause.count()};
    // Owned by the round: the paused recipients and the server's pause.
    std::map<std::string, Pause> recipientPauses_;
    Pause serverPause_;
    std::map<std::string, unsigned> brokenSessions_;        // by outbox name
    Clock::time_point retryAt_ = Clock::time_point::max();  // under mutex_
    int stopFd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool running_ = false;  // a round is under way
    bool stopping_ = false;
    std::vector<DeliveryReport> reports_;
    std::thread thread_;
};

}  // namespace platform::mail
