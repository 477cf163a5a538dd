#pragma once
// "View Statistics": the menu of the statistics windows, the sample period and the logging
// choice.

#include <optional>
#include <string_view>

#include "model/controller/controller.h"

namespace textconsole {

// False when the menu cannot be built; else true after Esc.
bool ViewStatistics(model::CController& controller);

// Asks for the sample period (seconds from 1 to 10, in AdminMode tenths from 1 to 100).
void AskSampleRate();
// The period a prompt text gives: a decimal number from 1 to `limit`, blanks around it
// allowed; none for anything else.
std::optional<int> ParseSampleRate(std::string_view text, int limit);

// Switches logging of the next windows on or off.
void SelectLogging();

}  // namespace textconsole
