#pragma once
// The busy flag of a configuration document held for the length of one action.

#include <cstdint>

namespace guiconsole {

// Sets a busy flag for its lifetime and puts back what it was on every way out (a double
// click arrives while the press's drag still waits for the mouse).
class BusyFlagScope {
public:
    explicit BusyFlagScope(uint8_t& flag) : flag_(flag), previous_(flag) {
        flag_ = 1;
        ++active_;
    }
    ~BusyFlagScope() {
        flag_ = previous_;
        --active_;
    }
    BusyFlagScope(const BusyFlagScope&) = delete;
    BusyFlagScope& operator=(const BusyFlagScope&) = delete;

    // Whether an action of any document runs: it may hold the selected controller's objects,
    // which access opened anew would replace under it.
    static bool AnyActive() { return active_ > 0; }

private:
    inline static int active_ = 0;
    uint8_t& flag_;
    uint8_t previous_;
};

}  // namespace guiconsole
