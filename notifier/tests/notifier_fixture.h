/*
 * Gives every test a freshly seeded machine directory as its working directory, with the settings
 * directory fixed to it, and a window that exists only once Start has been called. A test first
 * writes the files the window should find, then calls Start, then moves time on with Tick and,
 * where mail is involved, WaitForMail. What the window does is read back from the recorders, the
 * outbox, the inboxes and the settings file.
 */
#pragma once
// A mavrel window on a simulated machine, offscreen: dialogs, boxes, file dialogs and the bell
// are scripted or recorded, and the timer is fired by hand (the fake clock).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "notifier/mavrel_app.h"
#include "notifier/mavrel_wnd.h"
#include "notifier/notifier_resources.h"
#include "notifier/notifier_settings.h"
#include "platform/gui/dialog.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_box.h"
#include "platform/machine/machine_root.h"
#include "platform/messenger/messenger.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/sim_api.h"

namespace notifier::testing {

namespace fs = std::filesystem;

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        root_ = platform::machine::MachineRoot();
        std::string error;
        ASSERT_TRUE(sim::SeedSample(Sample(), &error)) << error;
        fs::current_path(root_);
        // Must follow the change of directory: settings are read and written in the directory
        // remembered here, wherever the process moves later.
        RememberSettingsDirectory();
        Write("os", "computer_name = TESTHOST\n");
    }
    // The window may never have been started, or a test may have closed it already, hence both
    // checks. Events still queued are then run while the recorders exist.
    void TearDown() override {
        if (window_ && window_->IsWindow()) window_->DestroyWindow();
        window_.reset();
        guitest::ProcessEvents();
    }
    virtual const char* Sample() const { return "default"; }

    // Files of the machine are the owner's alone (mail.conf must be).
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on the
        // file before its permissions change.
        std::ofstream(root_ / name, std::ios::binary) << text;
        fs::permissions(root_ / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string Read(const std::string& name) const {
        // A file that gives nothing reads as an empty text, so a missing file and an empty one
        // look the same to the caller.
        return platform::machine::ReadWholeFile(root_ / name, 1 << 24).value_or("");
    }
    void WriteSettings(const NotifierSettings& s) { ASSERT_TRUE(WriteNotifierSettings(s)); }

    bool Start() {
        window_ = std::make_unique<CMavrelWnd>();
        const bool ok = window_->Create();
        return ok;
    }
    void Tick() { ASSERT_TRUE(window_->FireTimer(kPollTimer)); }
    // Until the mail of the last tick has gone to the server or failed (at most 30 seconds):
    // the spooler's reports are taken as the window's own timer takes them.
    void WaitForMail() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (window_->MailBusy() && std::chrono::steady_clock::now() < deadline) {
            window_->FireTimer(CMavrelWnd::kMailReportTimerId);
            guitest::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(window_->MailBusy()) << "mail still on its way after 30 s";
        guitest::ProcessEvents();
    }
    // Lets posted popups run (their boxes are recorded).
    void Deliver() { guitest::ProcessEvents(); }

    // A refused event ends the loop at once, but the fatal failure leaves only this function: the
    // test body goes on.
    void Inject(const std::string& text, int count = 1) {
        for (int i = 0; i < count; ++i) {
            std::string error;
            ASSERT_TRUE(sim::InjectEvent(0, sim::OwnTextEvent(0, 1, 0, text), &error)) << error;
        }
    }
    std::vector<platform::messenger::NetMessage> Inbox(const std::string& name) {
        std::vector<platform::messenger::NetMessage> m;
        EXPECT_TRUE(platform::messenger::ReadInbox(name, m));
        return m;
    }
    std::vector<std::string> Outbox() {
        std::vector<std::string> mails;
        std::error_code ec;
        // With the error code a missing outbox gives an empty list instead of an exception. The
        // order of the mails is whatever the directory yields.
        for (const auto& e : fs::directory_iterator(root_ / "mail" / "outbox", ec))
            if (e.path().extension() == ".eml") mails.push_back(Read(fs::relative(e.path(), root_).string()));
        return mails;
    }
    // Matches do not overlap: "aa" is found twice in "aaaa". `what` needs at least one character,
    // as the search moves on by its length.
    size_t Count(const std::string& text, const std::string& what) const {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : boxes_.Boxes()) texts.push_back(b.text);
        return texts;
    }

    fs::path root_;
    CMavrelApp app_;
    MessageBoxRecorder boxes_;
    MessageBeepCounter beeps_;
    DialogDriver dialogs_;
    FileDialogScript files_;
    // Declared last and so destroyed first, while the application object and the recorders still
    // stand.
    std::unique_ptr<CMavrelWnd> window_;
};

}  // namespace notifier::testing
