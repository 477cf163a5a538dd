#pragma once
// The spooler: takes the outbox's mails to the SMTP server of mail.conf on a thread of its own,
// so that whoever queued them never waits for the network. Each round, asked for with Kick,
// tries the waiting mails oldest first, at most a bounded number, one at a time over one
// session; a mail the server refused stays and is tried again next round, and once the
// connection fails the round ends (the other mails are not tried on that server again). Every
// attempt is reported. Stop ends the current wait at once and joins the thread.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::mail {

inline constexpr size_t kMailsPerRound = 64;  // twice the most recipients a poll writes for

struct DeliveryReport {
    std::string mail;             // the file's name in the outbox
    std::vector<std::string> to;  // empty when the mail could not be read
    bool sent = false;
    bool stopped = false;         // the attempt was cut short by Stop
    std::string answer;           // the server's answer, or why there was none
    size_t waiting = 0;           // mails left in the outbox after this attempt
};

class MailSpooler {
public:
    explicit MailSpooler(size_t perRound = kMailsPerRound);
    ~MailSpooler();
    MailSpooler(const MailSpooler&) = delete;
    MailSpooler& operator=(const MailSpooler&) = delete;

    // One more round as soon as the current one is over (rounds asked for meanwhile are one).
    void Kick();
    // Ends the round under way at its current wait and joins the thread; Kick starts it again.
    void Stop();
    // A round is under way or asked for.
    bool Busy() const;
    // The reports since the last call, in the order of the attempts.
    std::vector<DeliveryReport> TakeReports();

private:
    void Run();
    void Round();
    void Report(DeliveryReport report);

    const size_t perRound_;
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
