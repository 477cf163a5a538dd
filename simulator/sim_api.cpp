// Placeholder bodies; the engine lands next.
#include "simulator/sim_api.h"

namespace sim {
namespace {
bool NotYet(std::string* error) {
    if (error) *error = "simulator not built yet";
    return false;
}
}  // namespace
std::vector<std::string> SampleNames() { return {}; }
std::optional<std::string> SampleText(std::string_view) { return std::nullopt; }
bool SeedSample(std::string_view, std::string* error) { return NotYet(error); }
bool SeedMachineText(std::string_view, std::string* error, std::optional<std::string_view>) { return NotYet(error); }
std::optional<std::string> DumpMachine(std::string* error) { NotYet(error); return std::nullopt; }
std::optional<std::vector<JournalEntry>> ReadJournal(std::string* error) { NotYet(error); return std::nullopt; }
bool ClearJournal(std::string* error) { return NotYet(error); }
bool InjectDriverFault(const DriverFault&, std::string* error) { return NotYet(error); }
bool SetNextFirmwareStatus(uint32_t, uint16_t, uint32_t, uint32_t, int, std::string* error) { return NotYet(error); }
bool ClearFaults(std::string* error) { return NotYet(error); }
std::optional<int64_t> Now(std::string* error) { NotYet(error); return std::nullopt; }
bool SetVirtualClock(int64_t, std::string* error) { return NotYet(error); }
bool UseRealClock(std::string* error) { return NotYet(error); }
bool AdvanceClock(int64_t, std::string* error) { return NotYet(error); }
}  // namespace sim
