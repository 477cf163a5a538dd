#include "service/login_failures.h"

#include <algorithm>

namespace dolvane {

LoginFailureLog::Entry LoginFailureLog::PendingEntry(const std::string& peer, Peer& p, Clock::time_point now) {
    Entry e{peer, p.lastUser, p.lastWhy, p.pending - 1};
    p.pending = 0;
    p.lastEntry = now;
    p.written = true;
    return e;
}

// Peers whose last refusal is older than the window and who owe no entry go first; when
// none is, the one refused longest ago goes, its folded refusals written at once.
void LoginFailureLog::MakeRoom(Clock::time_point now, std::vector<Entry>& write) {
    for (auto it = peers_.begin(); it != peers_.end();) {
        const Peer& p = it->second;
        if (p.pending == 0 && (p.recent.empty() || now - p.recent.back() >= kLoginFailureWindow))
            it = peers_.erase(it);
        else
            ++it;
    }
    if (peers_.size() < kLoginFailurePeers) return;
    auto oldest = std::min_element(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) {
        return a.second.recent.back() < b.second.recent.back();
    });
    if (oldest->second.pending > 0) write.push_back(PendingEntry(oldest->first, oldest->second, now));
    peers_.erase(oldest);
}

LoginFailureLog::Verdict LoginFailureLog::Refused(const std::string& peer, std::string_view user, LoginOutcome why,
                                                  Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Verdict v;
    if (!peers_.count(peer) && peers_.size() >= kLoginFailurePeers) MakeRoom(now, v.write);
    Peer& p = peers_[peer];
    v.delay = p.recent.size() == kLoginFailuresBeforeDelay && now - p.recent.front() < kLoginFailureWindow;
    p.recent.push_back(now);
    if (p.recent.size() > kLoginFailuresBeforeDelay) p.recent.pop_front();
    p.lastUser = std::string(user);
    p.lastWhy = why;
    ++p.pending;
    if (!p.written || now - p.lastEntry >= kLoginEntryInterval) v.write.push_back(PendingEntry(peer, p, now));
    return v;
}

std::vector<LoginFailureLog::Entry> LoginFailureLog::Flush(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (auto& [peer, p] : peers_)
        if (p.pending > 0 && now - p.lastEntry >= kLoginEntryInterval) out.push_back(PendingEntry(peer, p, now));
    return out;
}

size_t LoginFailureLog::Peers() const {
    std::lock_guard lock(mutex_);
    return peers_.size();
}

}  // namespace dolvane
