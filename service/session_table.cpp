// The service's table of connections: which ones wait for their login, which are sessions
// (logged in, or with their login being checked), which connection gives way at the bound,
// and the server's pace of password checks.

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "service/ulo_service.h"

namespace dolvane {

namespace {

using Clock = std::chrono::steady_clock;
// How long a connection just accepted counts as having its login on the way.
constexpr auto kLoginOnItsWay = std::chrono::seconds(1);

// True when bytes have arrived on `socket` that its session thread has not read yet.
bool BytesPending(int socket) {
    char b;
    return socket >= 0 && ::recv(socket, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

CUloService::SessionEntry* CUloService::EntryInUse(int entry) {
    if (entry < 0 || static_cast<size_t>(entry) >= sessions_.size() || sessions_[entry].slot == -1) return nullptr;
    return &sessions_[entry];
}

int CUloService::SessionsInUse() const {
    std::lock_guard lock(sessionsMutex_);
    return static_cast<int>(
        std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) { return e.slot != -1; }));
}

int CUloService::LoggedInSessions() const {
    std::lock_guard lock(sessionsMutex_);
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                          [](const auto& e) { return e.slot != -1 && e.stage == Stage::LoggedIn; }));
}

int CUloService::WaitingConnections() const {
    std::lock_guard lock(sessionsMutex_);
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) {
        return e.slot != -1 && (e.stage == Stage::Waiting || e.stage == Stage::Checking);
    }));
}

CUloService::LoginStart CUloService::BeginLogin(int entry) {
    std::lock_guard lock(sessionsMutex_);
    SessionEntry* e = EntryInUse(entry);
    if (!e || e->stage == Stage::Leaving) return LoginStart::Gone;
    if (e->stage != Stage::Waiting) return LoginStart::Begun;  // already one of the sessions
    const auto sessions = std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) {
        return s.slot != -1 && (s.stage == Stage::Checking || s.stage == Stage::LoggedIn);
    });
    if (sessions >= kSessionEntries) return LoginStart::NoSessionFree;
    e->stage = Stage::Checking;
    return LoginStart::Begun;
}

void CUloService::LoginCame(int entry) {
    std::lock_guard lock(sessionsMutex_);
    if (SessionEntry* e = EntryInUse(entry)) e->loginCame = true;
}

void CUloService::EndLogin(int entry, bool accepted) {
    std::lock_guard lock(sessionsMutex_);
    SessionEntry* e = EntryInUse(entry);
    if (e && e->stage != Stage::Leaving) e->stage = accepted ? Stage::LoggedIn : Stage::Leaving;
}

void CUloService::ForgetSocket(int entry) {
    std::lock_guard lock(sessionsMutex_);
    if (SessionEntry* e = EntryInUse(entry)) {
        e->socket = -1;
        e->stage = Stage::Leaving;
    }
}

bool CUloService::TakeLoginCheck() {
    if (!checkBudget_->Take(LoginCheckBudget::Clock::now())) return false;
    ++loginChecks_;
    return true;
}

uint32_t CUloService::LoginChecksLeft() { return checkBudget_->Left(LoginCheckBudget::Clock::now()); }

int CUloService::OldestSilentWaiting(size_t& silent) const {
    silent = 0;
    int oldest = -1;
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const SessionEntry& e = sessions_[i];
        if (e.slot < 0 || e.stage != Stage::Waiting || e.loginCame || BytesPending(e.socket)) continue;
        ++silent;
        if (oldest < 0 || e.serial < sessions_[oldest].serial) oldest = static_cast<int>(i);
    }
    return oldest;
}

int CUloService::AdmitConnection(uint32_t address, int& dropped) {
    dropped = -1;
    size_t loggedIn = 0, waitingHere = 0;
    int free = -1;
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const SessionEntry& e = sessions_[i];
        if (e.slot == -1) {
            if (free < 0) free = static_cast<int>(i);
        } else if (e.stage == Stage::LoggedIn) {
            ++loggedIn;
        } else if (e.stage != Stage::Leaving) {
            // The bound of one address holds its logins being checked too: it cannot guess
            // on more connections at once.
            waitingHere += e.address == address ? 1 : 0;
        }
    }
    // With every session taken the connection could not log in anyway.
    if (free < 0 || loggedIn >= kSessionEntries) return -1;
    if (waitingHere >= limits_.maxUnauthenticatedPerAddress) return -1;
    // Connections whose login is on its way are sessions in the making. Of the silent ones,
    // at the bound the one that has waited longest gives way: however many connections keep
    // silent, one whose login comes in time finds room. One just accepted keeps its place a
    // moment (its login may be a step behind its connect), up to twice the bound.
    size_t silent = 0;
    const int oldest = OldestSilentWaiting(silent);
    if (silent < limits_.maxUnauthenticated) return free;
    const bool young = Clock::now() - sessions_[oldest].accepted < kLoginOnItsWay;
    if (young && silent < 2 * size_t{limits_.maxUnauthenticated}) return free;
    sessions_[oldest].stage = Stage::Leaving;
    dropped = sessions_[oldest].slot;
    return free;
}

}  // namespace dolvane
