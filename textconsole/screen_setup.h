#pragma once
// The screen of brimlet: the shaded background, the title window with the banner and the
// maker's notice, and the status line at the bottom.

#include <string>
#include <string_view>

namespace textconsole {

// Working copies of the maker's names, made at start.
extern std::string MakerShortName;
extern std::string MakerFullName;
void InitMakerNames();

// Builds the three windows for the console's current size; false on any failure.
bool CreateScreen();
// Deletes the windows and shows the console cursor again; a second call does nothing.
void DestroyScreen();

// Shows `text` in the status line, cut to its width; with `restore` the text shown before
// the last change comes back instead.
void SetStatusLine(bool restore, std::string_view text);
const std::string& CurrentStatusText();
const std::string& PreviousStatusText();

// Remembers the console line count (25, 28, 43 or 50); the console itself is not resized.
void SetScreenLines(int lines);
// The count after `lines` in the cycle 25, 28, 43, 50.
int NextScreenLines(int lines);

}  // namespace textconsole
