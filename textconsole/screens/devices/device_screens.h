#pragma once
// brimlet's physical device screens: the device list, a disk's menu, its initialisation and
// surface check, the rescan of a channel and the Fibre Channel information.

#include "model/controller/controller.h"

namespace textconsole::screens {

bool ConfigurePhysicalDevices(model::CController& c);
bool ConfigureDisk(model::CController& c, int deviceIndex);
bool InitializeDisk(model::CController& c, int deviceIndex);
bool InitializeFcDisk(model::CController& c, int deviceIndex);
bool SurfaceCheckWindow(model::CController& c, int deviceIndex);
// The channel and the id chosen (-2 all ids).
bool AskRescanTarget(model::CController& c, int& channel, int& targetId);
bool ShowFcDeviceInfo(model::CController& c, int deviceIndex);
void ShowFibreChannelInfo(model::CController& c, int channel);
bool RewriteDiskConfiguration(model::CController& c);

}  // namespace textconsole::screens
