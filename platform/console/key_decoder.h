#pragma once
// Turns the bytes a terminal sends for keys into the console's key codes. Understands the
// sequences of xterm, tmux/screen, rxvt and the Linux console: CSI (ESC '[') and SS3
// (ESC 'O') forms with xterm modifier parameters, the Linux console's ESC '[' '[' F-keys,
// and UTF-8 text, which is mapped to code page 437.
//
// Sequences may arrive split across reads. A lone Esc cannot be told from the start of a
// sequence by the bytes alone: the caller waits a short time for more bytes and calls
// Expire() when none came.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace platform::console {

class KeyDecoder {
public:
    // How long the reader waits after a lone Esc before taking it as the Esc key.
    static constexpr int kEscapeWaitMs = 40;

    void Feed(std::span<const uint8_t> bytes);
    void Feed(std::string_view bytes) {
        Feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    bool HasKey() const { return !keys_.empty(); }
    int PopKey();  // only when HasKey()

    // True while the bytes fed so far end inside an unfinished sequence or character.
    bool Pending() const { return state_ != State::Ground; }

    // The wait for more bytes ran out: a lone Esc becomes the Esc key, an unfinished
    // sequence or character is dropped whole.
    void Expire();

private:
    enum class State { Ground, Escape, Csi, CsiLinuxFkey, Ss3, Discard, Utf8 };

    void Byte(uint8_t b);
    void Ground(uint8_t b);
    void FinishCsi(uint8_t final);
    void FinishSs3(uint8_t final);
    void Emit(int key) { keys_.push_back(key); }

    State state_ = State::Ground;
    std::string params_;  // parameter bytes of the sequence being read
    char32_t utf8Code_ = 0;
    int utf8Left_ = 0;
    int utf8Length_ = 0;
    std::deque<int> keys_;
};

}  // namespace platform::console
