/*
 * Brings an event file into the events window from outside that window. The application's
 * EventTemplate supplies the document, and CEventDoc reads the file.
 */
#include "guiconsole/app/event_file_window.h"

#include "guiconsole/app/console_app.h"
#include "guiconsole/events/event_doc.h"
#include "platform/gui/doc_template.h"

namespace guiconsole {

bool OpenEventFileWindow(const std::string& path) {
    auto* app = dynamic_cast<CConsoleApp*>(AfxGetApp());
    if (!app || !app->EventTemplate) return false;
    CDocument* document = nullptr;
    const std::vector<CDocument*> open = app->EventTemplate->Documents();
    // The first open document is reused; a null path opens an empty one, which OpenEventFile then
    // fills.
    document = open.empty() ? app->EventTemplate->OpenDocumentFile(nullptr) : open.front();
    auto* events = dynamic_cast<CEventDoc*>(document);
    return events && events->OpenEventFile(path);
}

void OpenDroppedEventFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (p.size() > 4 && p.ends_with(".evt")) OpenEventFileWindow(p);
}

}  // namespace guiconsole
