// Placeholder bodies; the override file lands next.
#include "platform/os/os_info.h"

namespace platform::os {
bool GetOsVersion(OsVersion&) { return true; }
bool GetMemoryStatus(MemoryStatus&) { return true; }
bool GetProcessorInfo(ProcessorInfo&) { return true; }
}  // namespace platform::os
