#pragma once
// Keys for tests: each scripted key becomes readable once the clock reaches its time. A
// blocking read with no key left returns Esc, so a widget loop under test always ends; the
// count of such reads tells a test that its script ran short.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>

#include "platform/console/console.h"

namespace platform::console {

class KeyScript final : public KeySource {
public:
    // `clock` (not owned) gives the time; a blocking read sleeps on it until its key is typed.
    explicit KeyScript(Console& clock) : clock_(clock) {}

    void PushKey(int key, uint64_t atMs = 0);
    void PushKeys(std::initializer_list<int> keys);
    void PushText(std::string_view text);
    size_t KeysLeft() const { return keys_.size(); }
    int ExhaustedReads() const { return exhaustedReads_; }
    static constexpr int kMaxExhaustedReads = 10000;

    bool KeyWaiting() override;
    int ReadKey() override;

private:
    struct Key {
        int code;
        uint64_t at;
    };
    Console& clock_;
    std::deque<Key> keys_;
    int exhaustedReads_ = 0;
};

}  // namespace platform::console
