#pragma once
// A monitor interval a manager writes. A running monitor reads a new interval only after the
// pause of the old one, and a pause of 2147483647 seconds is 68 years: a shorter interval
// starts the monitor over (stopped, which lets it refresh once, and started again), so that
// it is taken up at once, as the poll interval is. A longer one is read at the next pause.

#include <cstdint>

namespace snmpagent {

// `set` is the object's interval setter; `current` the interval it holds.
template <class Setter>
bool ChangeMonitorInterval(int32_t current, int32_t seconds, Setter&& set) {
    if (current > 0 && seconds > 0 && seconds < current && !set(0)) return false;
    return set(seconds);
}

// A drive's or device's only monitor.
template <class Object>
bool WriteMonitorInterval(Object& object, int32_t seconds) {
    return ChangeMonitorInterval(object.refreshInterval.load(), seconds,
                                 [&](int32_t s) { return object.SetRefreshInterval(s); });
}

}  // namespace snmpagent
