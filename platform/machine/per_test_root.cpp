// Linked into every test program: each test runs in a machine directory of its own, a fresh
// subdirectory of RAIDSUITE_ROOT (the program's directory) named after the test, so that tests
// of one program running side by side never share controllers, hives or logs. A passing test's
// directory is removed; a failing one stays to be looked at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PerTestRoot : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override {
        const char* base = std::getenv("RAIDSUITE_ROOT");
        hadPrevious_ = base != nullptr;
        previous_ = hadPrevious_ ? base : "";
        const std::filesystem::path parent = previous_.empty() ? std::filesystem::temp_directory_path() /
                                                                     ("raidsuite-tests-" + std::to_string(::getpid()))
                                                               : std::filesystem::path(previous_);
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (char& c : name) {
            if (c == '/') c = '_';  // parameterised tests
        }
        dir_ = parent / "tests" / name;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_, ec);
        ::setenv("RAIDSUITE_ROOT", dir_.c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (hadPrevious_) {
            ::setenv("RAIDSUITE_ROOT", previous_.c_str(), 1);
        } else {
            ::unsetenv("RAIDSUITE_ROOT");
        }
        if (info.result() != nullptr && info.result()->Passed()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

private:
    std::filesystem::path dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

[[maybe_unused]] const bool g_rootRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestRoot);
    return true;
}();

}  // namespace
