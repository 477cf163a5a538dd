#pragma once
// A refused enter of maintenance mode: the error reporter's box for the controller's status,
// then, when another program holds the controller, who holds it and until when.

namespace model {
class CController;
}

namespace guiconsole {

// `c.status` is the refused request's.
void ReportMaintenanceRefusal(const model::CController& c);

}  // namespace guiconsole
