#include "guiconsole/shared/config_rescan.h"

#include <algorithm>
#include <vector>

#include "guiconsole/app/app_globals.h"
#include "guiconsole/app/library_error.h"

namespace guiconsole {
namespace {

std::vector<ConfigurationDocument*>& OpenDocuments() {
    static std::vector<ConfigurationDocument*> documents;
    return documents;
}

}  // namespace

ConfigurationDocument::ConfigurationDocument() { OpenDocuments().push_back(this); }
ConfigurationDocument::~ConfigurationDocument() { std::erase(OpenDocuments(), this); }

void RebuildConfigurationDocuments() {
    // A rebuild may not open or close documents, but copy the list all the same.
    const std::vector<ConfigurationDocument*> documents = OpenDocuments();
    for (ConfigurationDocument* d : documents) d->BuildLayout();
}

bool RescanSelectedController(bool report) {
    bool ok = true;
    if (SelectedController) {
        ok = SelectedController->Rescan();
        if (!ok && report) ReportLibraryError(SelectedController->status);
    }
    RebuildConfigurationDocuments();
    return ok;
}

}  // namespace guiconsole
