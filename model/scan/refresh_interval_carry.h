#pragma once
// After a scan rebuilt a controller's drive and device objects: each rebuilt object keeps the
// refresh interval, and so the monitor, of the old object of the same number (devices: the
// same place) in `old`, the arrays the scan replaced (refresh_intervals.cpp).

namespace model {

class CController;

void CarryRefreshIntervals(CController& live, const CController& old, bool withDrives);

}  // namespace model
