/*
 * Carries the outbox's mails to the SMTP server on one worker thread. Kick starts or wakes Run,
 * which sleeps until it is asked or a pause ends and then runs a Round without holding the mutex.
 * Round hands each mail to TryMail, whose outcome goes to TakeUnreadable, TakeBrokenSession or
 * TakeDelivery; these move the mail's file and queue reports for TakeReports. The flags, the retry
 * time and the reports are shared under mutex_, while the pauses and broken session counts belong
 * to the worker alone and need no lock.
 */
#include "platform/mail/mail_spooler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>

#include "platform/machine/machine_root.h"
#include "platform/mail/mail_config.h"
#include "platform/mail/outbox.h"
#include "platform/mail/smtp_client.h"

namespace platform::mail {

// A bound of 0 would let no round try a mail, so it becomes 1. The descriptor does not block, so
// the read that empties it in Stop cannot hang.
MailSpooler::MailSpooler(size_t perRound)
    : perRound_(perRound == 0 ? 1 : perRound), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The thread is joined before the descriptor is closed, since a session may still be waiting on
// it.
MailSpooler::~MailSpooler() {
    Stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

// At least 1 ms: a pause of 0 would stay 0 however often it is doubled, and the retries would
// spin. The value is atomic because the worker reads it without the lock.
void MailSpooler::SetFirstRetryPause(std::chrono::milliseconds pause) {
    firstPauseMs_ = std::max<long long>(1, pause.count());
}

void MailSpooler::Kick() {
    std::lock_guard lock(mutex_);
    // Run clears this before its round starts, so a Kick during a round leads to one more round.
    asked_ = true;
    // After Stop the joined thread is no longer joinable, so the same test starts the first thread
    // and later ones.
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void MailSpooler::Stop() {
    {
        // The lock is given up before the join: Run needs it to get out of its loop. Clearing
        // asked_ drops a round that had not begun.
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        asked_ = false;
    }
    const uint64_t one = 1;
    // The descriptor ends a wait on the network, the notify below a wait in Run; the worker may be
    // in either.
    if (stopFd_ >= 0 && ::write(stopFd_, &one, sizeof one) < 0) {
        // A full counter is still readable: the waits see it either way.
    }
    wake_.notify_one();
    thread_.join();
    uint64_t drained = 0;
    // Emptied only after the join. Left readable, it would stop the sessions of the next thread as
    // soon as they wait.
    if (stopFd_ >= 0 && ::read(stopFd_, &drained, sizeof drained) < 0) {
        // Nothing was left to read.
    }
}

bool MailSpooler::Busy() const {
    std::lock_guard lock(mutex_);
    // Run changes both flags under one lock, so there is no moment between request and round at
    // which this says false.
    return asked_ || running_;
}

bool MailSpooler::HasReports() const {
    std::lock_guard lock(mutex_);
    return !reports_.empty();
}

bool MailSpooler::RetryPlanned() const {
    std::lock_guard lock(mutex_);
    // A stopped spooler can still hold a retry time, but without a thread nothing would act on it.
    return thread_.joinable() && retryAt_ != Clock::time_point::max();
}

std::vector<DeliveryReport> MailSpooler::TakeReports() {
    std::lock_guard lock(mutex_);
    std::vector<DeliveryReport> out;
    out.swap(reports_);
    return out;
}

void MailSpooler::Report(DeliveryReport report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
}

void MailSpooler::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto called = [this] { return asked_ || stopping_; };
        // The maximum means that no retry is planned: only Kick or Stop ends this wait.
        if (retryAt_ == Clock::time_point::max()) wake_.wait(lock, called);
        else wake_.wait_until(lock, retryAt_, called);
        if (stopping_) break;
        const bool asked = asked_;
        if (!asked && Clock::now() < retryAt_) continue;  // woken early, nothing asked
        asked_ = false;
        running_ = true;
        // Round sets a new time at its end. If it returns early, for want of a server, this stays
        // and the spooler sleeps until the next Kick.
        retryAt_ = Clock::time_point::max();
        // Released for the whole round: Report takes the same mutex, and Kick and Stop must not
        // wait for the network.
        lock.unlock();
        Round(asked);
        lock.lock();
        running_ = false;
    }
    running_ = false;
}

std::chrono::milliseconds MailSpooler::Lengthen(Pause& pause) {
    const long long first = firstPauseMs_;
    const long long longest = std::max<long long>(first, kLongestRetryPause.count());
    long long ms = first;
    // With a first pause of 60000 ms the second refusal gives 120000, the sixth 1920000, and the
    // seventh 3840000, cut to 3600000. The loop ends once the longest pause is reached, so a large
    // count cannot overflow.
    for (unsigned i = 0; i < pause.failures && ms < longest; ++i) ms *= 2;
    ms = std::min(ms, longest);
    ++pause.failures;
    pause.until = Clock::now() + std::chrono::milliseconds(ms);
    return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds MailSpooler::PauseServer() {
    // Never longer than the first pause: a server back from an outage gets its mail within it.
    const std::chrono::milliseconds pause(firstPauseMs_.load());
    // The count does not lengthen the pause; Round only asks whether it is above 0.
    ++serverPause_.failures;
    serverPause_.until = Clock::now() + pause;
    return pause;
}

struct MailSpooler::RoundState {
    MailConfig config;
    // Taken once, so that every mail of the round is judged against the same moment.
    Clock::time_point now;
    bool serverPaused = false;  // not reached, or paused: tried again when its pause ends
    bool over = false;          // no further mail this round
    bool brokeSession = false;  // a mail that broke its session still waits
    std::unique_ptr<SmtpSession> session;
    std::set<std::string> seen;   // the recipients of the mails looked at
    std::set<std::string> names;  // the mails looked at
    // Counts the mails that cost an attempt, and is what perRound_ bounds. A mail whose recipients
    // are all paused is not counted, so paused mails cannot use up a round.
    size_t tried = 0;
    size_t left = 0;
};

// The earliest end among the pauses that matter to this round, or the maximum when nothing waits
// for one.
MailSpooler::Clock::time_point MailSpooler::NextRetry(const RoundState& round) const {
    Clock::time_point next = round.serverPaused ? serverPause_.until : Clock::time_point::max();
    // A pause that ended while the round ran is due at once: its mail was passed over.
    for (const auto& [address, pause] : recipientPauses_)
        if (round.seen.count(address)) next = std::min(next, pause.until);
    return next;
}

void MailSpooler::Round(bool kicked) {
    RoundState round;
    round.config = LoadMailConfig();
    if (round.config.smtpHost.empty()) return;  // no server: the outbox is where mail stays
    round.now = Clock::now();
    // A pause's end tries the server again; so does new mail, at once.
    round.serverPaused = !kicked && serverPause_.failures > 0 && round.now < serverPause_.until;
    // With this set from the start no mail is looked at: `seen` stays empty and the next retry is
    // the end of the server's pause.
    round.over = round.serverPaused;
    const std::vector<std::filesystem::path> mails = WaitingMails(SIZE_MAX, &round.left);
    size_t i = 0;
    for (; i < mails.size() && round.tried < perRound_ && !round.over; ++i) TryMail(mails[i], round);
    if (round.session) round.session->Close();
    // Only a round that looked at every mail knows which recipients still wait. Cleaning up after
    // a shorter one would forget live pauses and start their doubling anew.
    const bool whole = i == mails.size() && !round.over;
    // Pauses of recipients that no mail waits for any more are forgotten, and so are the
    // broken sessions of mails that left.
    if (whole) {
        std::erase_if(recipientPauses_, [&](const auto& p) { return !round.seen.count(p.first); });
        std::erase_if(brokenSessions_, [&](const auto& b) { return !round.names.count(b.first); });
    }
    Clock::time_point next = NextRetry(round);
    // Stopped at its bound, or a mail broke its session: the rest goes after the first pause,
    // not only when new mail comes.
    if ((i < mails.size() && !round.over) || round.brokeSession)
        next = std::min(next, Clock::now() + std::chrono::milliseconds(firstPauseMs_.load()));
    std::lock_guard lock(mutex_);
    retryAt_ = next;
}

void MailSpooler::TakeUnreadable(const std::filesystem::path& mail, const std::optional<std::string>& text,
                                 const std::string& error, RoundState& round) {
    // Gone meanwhile (another spooler took it) is no failure.
    if (!text && !std::filesystem::exists(mail)) return;
    ++round.tried;
    DeliveryReport report;
    report.mail = mail.filename().string();
    report.answer = "not a mail that can be sent: " + error;
    // No server takes it: it leaves the queue.
    std::string moveError;
    // Needs the text: a file that exists but could not be read stays in the outbox and is met
    // again in a later round. No recipient is known, so the file's name takes the place of the
    // address.
    if (text && PutInFailed(mail, {{report.mail, false, report.answer}}, false, moveError)) {
        report.failed = true;
        --round.left;
    }
    report.waiting = round.left;
    Report(std::move(report));
}

void MailSpooler::TryMail(const std::filesystem::path& mail, RoundState& round) {
    std::string error;
    const auto text = platform::machine::ReadWholeFile(mail, kMaxMailBytes, &error);
    SmtpEnvelope envelope;
    if (!text || !ReadEnvelope(*text, envelope, error)) return TakeUnreadable(mail, text, error, round);
    DeliveryReport report;
    report.mail = mail.filename().string();
    round.names.insert(report.mail);
    const std::vector<std::string> pending = PendingRecipients(mail, envelope.to);
    if (pending.empty()) {  // every recipient had it already
        std::string moveError;
        if (MoveToSent(mail, moveError)) --round.left;
        return;
    }
    // Paused recipients are entered too, which keeps their pauses through the cleanup in Round and
    // lets NextRetry count them.
    round.seen.insert(pending.begin(), pending.end());
    // A paused recipient's mails wait, in order, behind its first; the others go.
    std::vector<std::string> due, waiting;
    for (const std::string& to : pending) {
        const auto p = recipientPauses_.find(to);
        (p != recipientPauses_.end() && p->second.until > round.now ? waiting : due).push_back(to);
    }
    // Nothing is sent, so nothing is reported.
    if (due.empty()) return;
    ++round.tried;
    report.to = due;
    // The session is opened by the first mail that has someone due, with that mail's helo name,
    // and serves the following mails until it is lost.
    if (!round.session) {
        round.session = std::make_unique<SmtpSession>(
            SmtpServer{round.config.smtpHost, round.config.smtpPort, round.config.timeoutMs}, envelope.helo, stopFd_);
        if (!round.session->Open(report.answer)) {
            round.session.reset();
            report.stopped = report.answer == "stopped";
            if (!report.stopped) {
                report.retryAfter = PauseServer();
                report.serverUnreachable = true;
            }
            report.waiting = round.left;
            // After Stop the round ends as well, but the server gets no pause, as it did not fail.
            round.serverPaused = !report.stopped;
            round.over = true;
            Report(std::move(report));
            return;
        }
    }
    envelope.to = due;
    SmtpDelivery delivery;
    if (round.session->Send(envelope, *text, delivery) == SmtpOutcome::Lost) {
        // The lost session is dropped here, so the next mail opens a new one.
        round.session.reset();
        report.answer = delivery.answer;
        return TakeBrokenSession(mail, std::move(report), waiting, round);
    }
    serverPause_ = {};  // the server answered
    TakeDelivery(mail, report, delivery, std::move(waiting), pending.size(), round);
}

void MailSpooler::TakeBrokenSession(const std::filesystem::path& mail, DeliveryReport report,
                                    const std::vector<std::string>& waiting, RoundState& round) {
    report.stopped = report.answer == "stopped";
    if (report.stopped) {
        round.over = true;
    } else {
        report.brokenSessions = ++brokenSessions_[report.mail];
    }
    // The count is kept by mail across rounds: after the first and second break the mail waits, at
    // the third it fails. An attempt cut short by Stop is not counted and leaves the report's
    // number at 0.
    if (report.brokenSessions >= kMaxBrokenSessions) {
        const std::string why = report.answer + "; the connection broke " + std::to_string(report.brokenSessions) +
                                " times during this mail's transaction";
        std::vector<RecipientRefusal> refused;
        // Only the recipients of this transaction fail. The paused ones were not part of it, so
        // the mail stays for them with a shorter list.
        for (const std::string& to : report.to) refused.push_back({to, false, why});
        std::string moveError;
        if (PutInFailed(mail, refused, !waiting.empty(), moveError) &&
            (waiting.empty() || WritePendingRecipients(mail, waiting, moveError))) {
            report.failed = true;
            report.answer = why;
            brokenSessions_.erase(report.mail);
            if (waiting.empty()) --round.left;
        } else {
            // The count is not erased here, so the next break tries the move again.
            report.answer = why + "; it cannot be moved to " + FailedFolder().string() + ": " + moveError;
        }
    }
    round.brokeSession |= !report.stopped && !report.failed;
    report.waiting = round.left;
    Report(std::move(report));
}

void MailSpooler::TakeDelivery(const std::filesystem::path& mail, const DeliveryReport& report,
                               const SmtpDelivery& delivery, std::vector<std::string> waiting, size_t pending,
                               RoundState& round) {
    std::vector<DeliveryReport> reports;
    std::vector<RecipientRefusal> failed;
    for (const RecipientRefusal& r : delivery.refused) {
        DeliveryReport one = report;
        one.to = {r.address};
        one.answer = r.answer;
        if (r.temporary) {
            waiting.push_back(r.address);
            // The pause belongs to the address, not the mail. It ends after round.now, so later
            // mails of this round to the same recipient wait behind this one.
            one.retryAfter = Lengthen(recipientPauses_[r.address]);
        } else {
            failed.push_back(r);
            one.failed = true;
            recipientPauses_.erase(r.address);
        }
        reports.push_back(std::move(one));
    }
    // A delivery ends the pause, and a later refusal starts again from the first one.
    for (const std::string& to : delivery.sent) recipientPauses_.erase(to);
    // The mail leaves the outbox once nobody waits for it.
    std::string moveError;
    // Failures are filed first, while the outbox file is still there. The third argument is true
    // when that file is needed afterwards, for those who wait or for MoveToSent below.
    bool moved = failed.empty() || PutInFailed(mail, failed, !waiting.empty() || !delivery.sent.empty(), moveError);
    if (!moved) {
        for (DeliveryReport& r : reports)
            if (r.failed) r.answer += "; it cannot be moved to " + FailedFolder().string() + ": " + moveError;
    } else if (waiting.empty() && !delivery.sent.empty()) {
        moved = MoveToSent(mail, moveError);
    } else if (!waiting.empty() && waiting.size() != pending) {
        moved = WritePendingRecipients(mail, waiting, moveError);
    }
    if (moved && waiting.empty()) {
        --round.left;
        brokenSessions_.erase(report.mail);
    }
    if (!delivery.sent.empty()) {
        DeliveryReport sent = report;
        sent.to = delivery.sent;
        sent.answer = delivery.answer;
        sent.sent = moved;
        if (!moved) sent.answer = "taken by the server, but it cannot leave the outbox: " + moveError;
        reports.insert(reports.begin(), std::move(sent));
    }
    // The number left is filled in last, because the moves above may have lowered it. The
    // recipients who got the mail come first, in one report.
    for (DeliveryReport& r : reports) {
        r.waiting = round.left;
        Report(std::move(r));
    }
}

}  // namespace platform::mail
