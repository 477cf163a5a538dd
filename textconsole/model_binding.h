#pragma once
// The console's model interface bound to the controller object library: a session, its
// transports, their hosts and the controllers of each host. The wrappers are rebuilt after
// every listing or connection, because those rebuild the library's arrays beneath them.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/session.h"
#include "textconsole/console_model.h"

namespace textconsole {

// The result the binding gives for an operation the library does not offer yet.
ctrlaccess::ResultCode NotSupportedResult();

class ModelController final : public ConsoleController {
public:
    explicit ModelController(model::CController& controller) : controller_(controller) {}

    ControllerFields Fields() override;
    ctrlaccess::ResultCode Status() override { return status_ != 0 ? status_ : controller_.status; }
    bool Rescan() override;
    bool Refresh() override;
    bool GetAlarm(bool& on) override;
    bool SetAlarm(bool on) override;
    std::vector<DriveCheck> DriveChecks() override;
    OperationProgress PollOperation(const DriveCheck& drive) override;
    bool WriteReport(const std::string& fileName, const std::string& heading, std::string* error) override;
    bool RunScreen(MainMenuItem item) override;

private:
    bool NotSupported();

    model::CController& controller_;
    ctrlaccess::ResultCode status_ = 0;  // the binding's own failures, before the library's
};

class ModelHost final : public ConsoleHost {
public:
    explicit ModelHost(model::CHost& host) : host_(host) { BindControllers(); }

    std::string Name() override { return std::string(host_.Name()); }
    bool Answered() override { return host_.info.answered != 0; }
    bool LoginRequired() override { return host_.NeedsLogin(); }
    bool ConnectNoLogin() override;
    bool Login(std::string_view user, std::string_view password) override;
    bool Reopen(std::optional<std::string_view> user, std::optional<std::string_view> password) override {
        return host_.Reopen(user, password);
    }
    ctrlaccess::ResultCode Status() override { return host_.status; }
    int ControllerCount() override { return static_cast<int>(controllers_.size()); }
    ConsoleController* Controller(int index) override;

private:
    void BindControllers();

    model::CHost& host_;
    std::deque<ModelController> controllers_;
};

class ModelTransport final : public ConsoleTransport {
public:
    explicit ModelTransport(model::CTransport& transport) : transport_(transport) { BindHosts(); }

    std::string Name() override { return std::string(transport_.Name()); }
    bool ListHosts(std::optional<std::string_view> hostName) override;
    int HostCount() override { return static_cast<int>(hosts_.size()); }
    ConsoleHost* Host(int index) override;

private:
    void BindHosts();

    model::CTransport& transport_;
    std::deque<ModelHost> hosts_;
};

class ModelSession final : public ConsoleSession {
public:
    bool Open(int mode) override { return session_.Open(mode); }
    bool ListTransports() override;
    ctrlaccess::ResultCode Status() override { return session_.status; }
    int TransportCount() override { return static_cast<int>(transports_.size()); }
    ConsoleTransport* Transport(int index) override;

private:
    // Declared first so the wrappers go before the objects they point at.
    model::CSession session_;
    std::deque<ModelTransport> transports_;
};

// The factory brimlet runs with: one library session per program run.
SessionFactory ModelSessionFactory();

}  // namespace textconsole
