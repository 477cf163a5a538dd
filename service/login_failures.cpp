#include "service/login_failures.h"

#include <algorithm>

namespace dolvane {

void LoginFailureLog::MakeRoom(Clock::time_point now, std::vector<Summary>& out) {
    std::erase_if(peers_, [&](const auto& p) { return p.second.pending == 0 && now - p.second.last >= interval_; });
    if (peers_.size() < kLoginFailurePeers) return;
    auto oldest = std::min_element(peers_.begin(), peers_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    if (oldest->second.pending > 0) out.push_back({oldest->first, oldest->second.pending});
    peers_.erase(oldest);
}

LoginFailureLog::Writes LoginFailureLog::Refused(const std::string& peer, std::string_view user, LoginOutcome why,
                                                 Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Writes w;
    if (!peers_.count(peer) && peers_.size() >= kLoginFailurePeers) MakeRoom(now, w.summaries);
    Peer& p = peers_[peer];
    p.last = now;
    if (p.inFull < inFull_) {
        ++p.inFull;
        w.entries.push_back({peer, std::string(user), why});
        return w;
    }
    if (p.pending++ == 0) p.since = now;
    return w;
}

std::vector<LoginFailureLog::Summary> LoginFailureLog::Flush(Clock::time_point now, bool all) {
    std::lock_guard lock(mutex_);
    std::vector<Summary> out;
    for (auto it = peers_.begin(); it != peers_.end();) {
        Peer& p = it->second;
        if (p.pending > 0 && (all || now - p.since >= interval_)) {
            out.push_back({it->first, p.pending});
            p.pending = 0;
        }
        if (p.pending == 0 && (all || now - p.last >= interval_)) it = peers_.erase(it);
        else ++it;
    }
    return out;
}

size_t LoginFailureLog::Peers() const {
    std::lock_guard lock(mutex_);
    return peers_.size();
}

}  // namespace dolvane
