#pragma once
// Array drives without a host drive, as a build leaves one when its console is stopped at
// the capacity question that follows the build: each is named once a run, and its host drive
// made, or the array removed (its drives are free again), or kept as it is.

#include "model/controller/controller.h"

namespace textconsole::screens {

void OfferHostlessArrays(model::CController& c);

// Makes the host drive over the whole of array `a`, which has none; false with the error
// shown.
bool MakeArrayHostDrive(model::CController& c, model::CArrayDrive& a);

}  // namespace textconsole::screens
