#pragma once
// A drive another program removed while brimlet's questions about it were open: after the
// controller refused the change, the configuration is read again and the user reads that the
// drive is gone instead of the controller's refusal.

#include <functional>
#include <string>

#include "access/result_code.h"
#include "model/controller/controller.h"

namespace textconsole::screens {

enum class DriveKind { Host, Logical, Mirror, Array };

// Filled with the drive's kind ("Host Drive", ...) and number.
extern const char* const kDriveGoneText;

// After a refused change: reads the configuration again; when `stillThere`, asked of what was
// read, is false, says `goneText`, otherwise gives the error box of `refusal`. A lost access
// is said as such, and a failed read gives its own error box.
void SayRefusalOrGone(model::CController& c, ctrlaccess::ResultCode refusal, const std::function<bool()>& stillThere,
                      const std::string& goneText);

// After a refused change of drive `number` of `kind`: reads the configuration again and, when
// the drive is no longer there, says so. Otherwise the error box of `refusal`. A failed read
// gives its own error box.
void SayRefusalOrDriveGone(model::CController& c, DriveKind kind, int number, ctrlaccess::ResultCode refusal);

// After a refused removal of hot fix drive `number`: the same for a drive that is no longer
// a hot fix drive. True when it was said so: the caller's list is to be read again.
bool SayRefusalOrHotFixGone(model::CController& c, int number, ctrlaccess::ResultCode refusal);

}  // namespace textconsole::screens
