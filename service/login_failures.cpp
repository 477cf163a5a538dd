/*
 * Decides which refused logins get their own event log entry and which are only counted for a
 * later summary. Refused() makes each refusal an entry in full, part of its peer's pending count
 * or part of the server-wide beyond_; Flush() turns both counts into summaries and forgets quiet
 * peers. The private helpers expect the mutex to be held by their caller.
 */
#include "service/login_failures.h"

#include <algorithm>

namespace dolvane {

// Peers quiet for an interval with nothing to sum up make room; false when none is.
bool LoginFailureLog::MakeRoom(Clock::time_point now) {
    std::erase_if(peers_, [&](const auto& p) { return p.second.pending == 0 && now - p.second.last >= interval_; });
    return peers_.size() < kLoginFailurePeers;
}

bool LoginFailureLog::TakeFullEntry(Clock::time_point now) {
    if (fullInWindow_ > 0 && now - windowStart_ >= interval_) fullInWindow_ = 0;
    if (fullInWindow_ >= totalInFull_) return false;
    if (fullInWindow_++ == 0) windowStart_ = now;
    return true;
}

LoginFailureLog::Writes LoginFailureLog::Refused(const std::string& peer, std::string_view user, LoginOutcome why,
                                                 Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Writes w;
    auto known = peers_.find(peer);
    // Looked up without inserting, so a refusal turned away below adds no peer to the table.
    const bool inFull = (known == peers_.end() ? 0 : known->second.inFull) < inFull_;
    // A refusal beyond the server's entries in full, or of a new peer while the table is
    // full, is only counted.
    const bool noRoom = known == peers_.end() && peers_.size() >= kLoginFailurePeers && !MakeRoom(now);
    // TakeFullEntry() counts when it succeeds, so it is asked last, and only for a peer still
    // below inFull_.
    if (noRoom || (inFull && !TakeFullEntry(now))) {
        if (known != peers_.end()) known->second.last = now;
        if (beyond_++ == 0) beyondSince_ = now;
        return w;
    }
    Peer& p = peers_[peer];
    p.last = now;
    if (inFull) {
        ++p.inFull;
        w.entries.push_back({peer, std::string(user), why});
    } else if (p.pending++ == 0) {
        p.since = now;
    }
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
        // A peer refused within the interval stays even when summed up; its inFull count survives,
        // so its next refusals are not written in full again.
        if (p.pending == 0 && (all || now - p.last >= interval_)) it = peers_.erase(it);
        else ++it;
    }
    if (beyond_ > 0 && (all || now - beyondSince_ >= interval_)) {
        out.push_back({kAnyAddress, beyond_});
        beyond_ = 0;
    }
    return out;
}

size_t LoginFailureLog::Peers() const {
    std::lock_guard lock(mutex_);
    return peers_.size();
}

}  // namespace dolvane
