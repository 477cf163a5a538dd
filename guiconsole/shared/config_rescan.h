#pragma once
// Every rescan of the selected controller goes through here: the controller's arrays are
// rebuilt, so every open configuration document rebuilds its layout from them at once and
// none keeps indices into the old arrays.

#include <cstdint>
#include <functional>

#include "access/result_code.h"

namespace model {
class CController;
}

namespace guiconsole {

// A document whose layout indexes the selected controller's arrays.
class ConfigurationDocument {
public:
    ConfigurationDocument();
    virtual ~ConfigurationDocument();
    ConfigurationDocument(const ConfigurationDocument&) = delete;
    ConfigurationDocument& operator=(const ConfigurationDocument&) = delete;
    virtual void BuildLayout() = 0;
};

// Rescans SelectedController (when there is one) and rebuilds every open configuration
// document. A failure is shown with the library's message when `report` is set. True when
// the rescan succeeded.
bool RescanSelectedController(bool report);

// Reports a failure with the library's message; a loss of access only once until a rescan
// succeeds again.
void ReportLibraryErrorOnce(ctrlaccess::ResultCode status);

// A new selection: no loss of access said or pending.
void ForgetAccessLoss();

// The selected controller for a request of a window that keeps no configuration of its own (an
// events poll, a chart sample): once a loss of access was found by any window, access is opened
// anew first (not while an action of a document runs), and the configuration documents are
// rebuilt with it. nullptr while it stays away.
model::CController* ControllerForRequest();

// A window's request found access lost: it is opened anew at once when the controller or the
// server answers again (true: the caller asks again, of SelectedController); otherwise the
// loss is said once and the next request tries again.
bool ReopenAfterLoss(ctrlaccess::ResultCode status);

// Runs one request of a window's command on the selected controller; when it finds access
// lost, once more through access opened anew. A failure is shown (a loss once); false then.
bool RequestOfSelectedController(const std::function<bool(model::CController&)>& request);

// Before a popup reads the states its commands follow: a controller whose access is lost (found
// now with one request, or before by another window) is opened anew and the documents rebuilt.
enum class AccessCheck { Unchanged, Rebuilt, Away };
AccessCheck ConfirmSelectedControllerAccess();
// The same without a box, for a menu that opens (a modal box inside its opening is not safe):
// a loss that persists is said by the command chosen, or by the next request.
AccessCheck ConfirmSelectedControllerAccessQuietly();

// Counts the times access was opened anew: a window that keeps readings of the old handle
// (the chart's baseline) starts them again when it changes.
uint32_t AccessGeneration();

// Rebuilds every open configuration document without a rescan.
void RebuildConfigurationDocuments();

}  // namespace guiconsole
