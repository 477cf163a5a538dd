#pragma once
// Files dropped on a window from outside the program (a file manager): the window gets the
// local paths of the drop.

#include <functional>
#include <string>
#include <vector>

class CWnd;

using FileDropHandler = std::function<void(const std::vector<std::string>& paths)>;

// Accepts drops of local files on the window from now on; false when it has no widget.
bool DragAcceptFiles(CWnd& window, FileDropHandler handler);
// Delivers a drop of the files through Qt's drag events (for tests); true when it was accepted.
bool DeliverFileDrop(CWnd& window, const std::vector<std::string>& paths);
