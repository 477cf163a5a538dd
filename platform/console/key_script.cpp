#include "platform/console/key_script.h"

#include <cstdio>
#include <cstdlib>

namespace platform::console {

void KeyScript::PushKey(int key, uint64_t atMs) { keys_.push_back({key, atMs}); }

void KeyScript::PushKeys(std::initializer_list<int> keys) {
    for (int k : keys) PushKey(k);
}

void KeyScript::PushText(std::string_view text) {
    for (char c : text) PushKey(static_cast<uint8_t>(c));
}

bool KeyScript::KeyWaiting() { return !keys_.empty() && keys_.front().at <= clock_.NowMs(); }

int KeyScript::ReadKey() {
    if (keys_.empty()) {
        // A loop that never accepts Esc would spin for ever on an exhausted script: stop
        // the test loudly instead.
        if (++exhaustedReads_ > kMaxExhaustedReads) {
            std::fprintf(stderr, "KeyScript: key script exhausted %d times; the code under test loops\n",
                         exhaustedReads_);
            std::abort();
        }
        return 27;
    }
    const Key k = keys_.front();
    keys_.pop_front();
    const uint64_t now = clock_.NowMs();
    if (k.at > now) clock_.SleepMs(static_cast<unsigned>(k.at - now));  // a blocking read waits until the key is typed
    return k.code;
}

}  // namespace platform::console
