#pragma once
// Every rescan of the selected controller goes through here: the controller's arrays are
// rebuilt, so every open configuration document rebuilds its layout from them at once and
// none keeps indices into the old arrays.

#include "access/result_code.h"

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

// Rebuilds every open configuration document without a rescan.
void RebuildConfigurationDocuments();

}  // namespace guiconsole
