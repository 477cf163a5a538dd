#pragma once
// brimlet+'s resources as tables: strings, menus, toolbar, accelerators, dialogs, pictures.

#include <string>

namespace guiconsole {

// Registers every table with the framework (idempotent).
void RegisterConsoleResources();

// The text that Help Topics and F1 show.
std::string ConsoleHelpText();

}  // namespace guiconsole
