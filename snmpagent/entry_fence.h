#pragma once
// The fence at kestrin's C entry points: no exception may leave them, as it would end the
// SNMP service that called. One that would is caught there, said on the service's log, and
// the entry point gives the answer its contract has for a failure.

namespace snmpagent {

// Says on the service's log that `entry` ended in the exception being handled (call it in a
// catch block). Never throws: a line that cannot be made is dropped.
void LogEscapedException(const char* entry) noexcept;

// `body()`; when it throws, the exception is logged and `failed()` answers instead.
template <class Body, class Failed>
auto Fenced(const char* entry, Body&& body, Failed&& failed) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        LogEscapedException(entry);
        return failed();
    }
}

}  // namespace snmpagent
