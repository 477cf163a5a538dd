#include "platform/mail/mail_spooler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "platform/mail/mail_config.h"
#include "platform/mail/outbox.h"
#include "platform/mail/smtp_client.h"
#include "platform/machine/machine_root.h"

namespace platform::mail {

MailSpooler::MailSpooler(size_t perRound)
    : perRound_(perRound == 0 ? 1 : perRound), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MailSpooler::~MailSpooler() {
    Stop();
    if (stopFd_ >= 0) ::close(stopFd_);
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
        wake_.wait(lock, [this] { return asked_ || stopping_; });
        if (stopping_) break;
        asked_ = false;
        running_ = true;
        lock.unlock();
        Round();
        lock.lock();
        running_ = false;
    }
    running_ = false;
}

void MailSpooler::Round() {
    const MailConfig config = LoadMailConfig();
    if (config.smtpHost.empty()) return;  // no server: the outbox is where mail stays
    size_t total = 0;
    const std::vector<std::filesystem::path> mails = WaitingMails(perRound_, &total);
    std::unique_ptr<SmtpSession> session;
    for (size_t i = 0; i < mails.size(); ++i) {
        DeliveryReport report;
        report.mail = mails[i].filename().string();
        report.waiting = total - i;
        std::string error;
        const auto text = platform::machine::ReadWholeFile(mails[i], kMaxMailBytes, &error);
        SmtpEnvelope envelope;
        if (!text || !ReadEnvelope(*text, envelope, error)) {
            // Gone meanwhile (another spooler took it) is no failure.
            if (!text && !std::filesystem::exists(mails[i])) continue;
            report.answer = "not a mail that can be sent: " + error;
            Report(std::move(report));
            continue;
        }
        report.to = envelope.to;
        if (!session) {
            session = std::make_unique<SmtpSession>(SmtpServer{config.smtpHost, config.smtpPort, config.timeoutMs},
                                                    envelope.helo, stopFd_);
            if (!session->Open(report.answer)) {
                report.stopped = report.answer == "stopped";
                Report(std::move(report));
                return;
            }
        }
        switch (session->Send(envelope, *text, report.answer)) {
        case SmtpOutcome::Sent:
            if (MoveToSent(mails[i], error)) {
                report.sent = true;
                report.waiting = total - i - 1;
            } else {
                report.answer = "taken by the server, but it cannot leave the outbox: " + error;
            }
            Report(std::move(report));
            break;
        case SmtpOutcome::Refused:
            Report(std::move(report));
            break;
        case SmtpOutcome::Lost:
            report.stopped = report.answer == "stopped";
            Report(std::move(report));
            return;
        }
    }
    if (session) session->Close();
}

}  // namespace platform::mail
