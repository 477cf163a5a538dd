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

MailSpooler::MailSpooler(size_t perRound)
    : perRound_(perRound == 0 ? 1 : perRound), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MailSpooler::~MailSpooler() {
    Stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

void MailSpooler::SetFirstRetryPause(std::chrono::milliseconds pause) {
    firstPauseMs_ = std::max<long long>(1, pause.count());
}

void MailSpooler::Kick() {
    std::lock_guard lock(mutex_);
    asked_ = true;
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void MailSpooler::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        asked_ = false;
    }
    const uint64_t one = 1;
    if (stopFd_ >= 0 && ::write(stopFd_, &one, sizeof one) < 0) {
        // A full counter is still readable: the waits see it either way.
    }
    wake_.notify_one();
    thread_.join();
    uint64_t drained = 0;
    if (stopFd_ >= 0 && ::read(stopFd_, &drained, sizeof drained) < 0) {
        // Nothing was left to read.
    }
}

bool MailSpooler::Busy() const {
    std::lock_guard lock(mutex_);
    return asked_ || running_;
}

bool MailSpooler::HasReports() const {
    std::lock_guard lock(mutex_);
    return !reports_.empty();
}

bool MailSpooler::RetryPlanned() const {
    std::lock_guard lock(mutex_);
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
        if (retryAt_ == Clock::time_point::max()) wake_.wait(lock, called);
        else wake_.wait_until(lock, retryAt_, called);
        if (stopping_) break;
        const bool asked = asked_;
        if (!asked && Clock::now() < retryAt_) continue;  // woken early, nothing asked
        asked_ = false;
        running_ = true;
        retryAt_ = Clock::time_point::max();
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
    for (unsigned i = 0; i < pause.failures && ms < longest; ++i) ms *= 2;
    ms = std::min(ms, longest);
    ++pause.failures;
    pause.until = Clock::now() + std::chrono::milliseconds(ms);
    return std::chrono::milliseconds(ms);
}

MailSpooler::Clock::time_point MailSpooler::NextRetry(bool serverPaused) const {
    const auto now = Clock::now();
    Clock::time_point next = serverPaused ? serverPause_.until : Clock::time_point::max();
    for (const auto& [address, pause] : recipientPauses_)
        if (pause.until > now) next = std::min(next, pause.until);
    return next;
}

void MailSpooler::Round(bool kicked) {
    const MailConfig config = LoadMailConfig();
    if (config.smtpHost.empty()) return;  // no server: the outbox is where mail stays
    const auto now = Clock::now();
    // A pause's end tries the server again; so does new mail, at once.
    bool serverPaused = !kicked && serverPause_.failures > 0 && now < serverPause_.until;
    auto paused = [&](const std::string& to) {
        const auto p = recipientPauses_.find(to);
        return p != recipientPauses_.end() && p->second.until > now;
    };
    size_t total = 0;
    const std::vector<std::filesystem::path> mails = WaitingMails(SIZE_MAX, &total);
    std::unique_ptr<SmtpSession> session;
    std::set<std::string> seen;  // the recipients of the mails looked at
    size_t tried = 0;
    size_t left = total;
    size_t i = 0;
    for (; i < mails.size() && tried < perRound_ && !serverPaused; ++i) {
        DeliveryReport report;
        report.mail = mails[i].filename().string();
        std::string error;
        const auto text = platform::machine::ReadWholeFile(mails[i], kMaxMailBytes, &error);
        SmtpEnvelope envelope;
        if (!text || !ReadEnvelope(*text, envelope, error)) {
            // Gone meanwhile (another spooler took it) is no failure.
            if (!text && !std::filesystem::exists(mails[i])) continue;
            ++tried;
            report.answer = "not a mail that can be sent: " + error;
            // No server takes it: it leaves the queue.
            std::string moveError;
            if (text && PutInFailed(mails[i], {{report.mail, false, report.answer}}, false, moveError)) {
                report.failed = true;
                --left;
            }
            report.waiting = left;
            Report(std::move(report));
            continue;
        }
        const std::vector<std::string> pending = PendingRecipients(mails[i], envelope.to);
        if (pending.empty()) {  // every recipient had it already
            std::string moveError;
            if (MoveToSent(mails[i], moveError)) --left;
            continue;
        }
        seen.insert(pending.begin(), pending.end());
        // A paused recipient's mails wait, in order, behind its first; the others go.
        std::vector<std::string> due, waiting;
        for (const std::string& to : pending) (paused(to) ? waiting : due).push_back(to);
        if (due.empty()) continue;
        ++tried;
        auto lost = [&](std::string answer) {
            report.to = due;
            report.answer = std::move(answer);
            report.stopped = report.answer == "stopped";
            if (!report.stopped) report.retryAfter = Lengthen(serverPause_);
            report.waiting = left;
            serverPaused = !report.stopped;
            Report(std::move(report));
        };
        if (!session) {
            session = std::make_unique<SmtpSession>(SmtpServer{config.smtpHost, config.smtpPort, config.timeoutMs},
                                                    envelope.helo, stopFd_);
            if (std::string answer; !session->Open(answer)) {
                lost(std::move(answer));
                session.reset();
                break;
            }
        }
        envelope.to = due;
        SmtpDelivery delivery;
        if (session->Send(envelope, *text, delivery) == SmtpOutcome::Lost) {
            lost(delivery.answer);
            session.reset();
            break;
        }
        serverPause_ = {};  // the server answered
        std::vector<DeliveryReport> reports;
        std::vector<RecipientRefusal> failed;
        for (const RecipientRefusal& r : delivery.refused) {
            DeliveryReport one = report;
            one.to = {r.address};
            one.answer = r.answer;
            if (r.temporary) {
                waiting.push_back(r.address);
                one.retryAfter = Lengthen(recipientPauses_[r.address]);
            } else {
                failed.push_back(r);
                one.failed = true;
                recipientPauses_.erase(r.address);
            }
            reports.push_back(std::move(one));
        }
        for (const std::string& to : delivery.sent) recipientPauses_.erase(to);
        // The mail leaves the outbox once nobody waits for it.
        std::string moveError;
        bool moved =
            failed.empty() || PutInFailed(mails[i], failed, !waiting.empty() || !delivery.sent.empty(), moveError);
        if (!moved) {
            for (DeliveryReport& r : reports)
                if (r.failed) r.answer += "; it cannot be moved to " + FailedFolder().string() + ": " + moveError;
        } else if (waiting.empty() && !delivery.sent.empty()) {
            moved = MoveToSent(mails[i], moveError);
        } else if (!waiting.empty() && waiting.size() != pending.size()) {
            moved = WritePendingRecipients(mails[i], waiting, moveError);
        }
        if (moved && waiting.empty()) --left;
        if (!delivery.sent.empty()) {
            DeliveryReport sent = report;
            sent.to = delivery.sent;
            sent.answer = delivery.answer;
            sent.sent = moved;
            if (!moved) sent.answer = "taken by the server, but it cannot leave the outbox: " + moveError;
            reports.insert(reports.begin(), std::move(sent));
        }
        for (DeliveryReport& r : reports) {
            r.waiting = left;
            Report(std::move(r));
        }
    }
    if (session) session->Close();
    // Pauses of recipients that no mail waits for any more are forgotten.
    if (i == mails.size() && !serverPaused)
        std::erase_if(recipientPauses_, [&](const auto& p) { return !seen.count(p.first); });
    std::lock_guard lock(mutex_);
    retryAt_ = NextRetry(serverPaused);
}

}  // namespace platform::mail
