#pragma once
// A backend for the packet handler whose users, controller count and request answers a
// test sets, and which records every request it was handed.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/password_hash.h"
#include "service/remote_request_handler.h"

namespace dolvane::testing {

struct SeenRequest {
    uint16_t controller = 0;
    ctrlaccess::RequestRecord record;
};

class ScriptedBackend : public IRemoteBackend {
public:
    bool serving = true;
    std::map<std::string, std::pair<std::string, uint16_t>> users;  // folded name: password, level
    uint32_t count = 1;
    ctrlaccess::ResultCode answer = 0;
    std::function<void(ctrlaccess::RequestRecord&)> onRequest;
    std::vector<SeenRequest> seen;
    std::vector<std::string> loginPasswords;
    std::vector<std::pair<std::string, LoginOutcome>> refusals;  // user name as sent, why

    bool WaitUntilServing() override { return serving; }
    LoginOutcome ValidateUser(std::string_view user, std::string_view password, uint16_t& level) override {
        loginPasswords.emplace_back(password);
        auto it = users.find(FoldCase(user));
        if (it == users.end()) return LoginOutcome::UnknownUser;
        if (FoldCase(it->second.first) != FoldCase(password)) return LoginOutcome::WrongPassword;
        level = it->second.second;
        return LoginOutcome::Accepted;
    }
    void LoginRefused(std::string_view user, LoginOutcome why) override {
        refusals.push_back({std::string(user), why});
    }
    ctrlaccess::ResultCode ControllerCount(uint32_t& n) override {
        n = count;
        return 0;
    }
    ctrlaccess::ResultCode Request(uint16_t controller, ctrlaccess::RequestRecord& record) override {
        seen.push_back({controller, record});
        if (onRequest) onRequest(record);
        return answer;
    }
};

}  // namespace dolvane::testing
