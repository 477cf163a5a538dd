#include "snmpagent/entry_fence.h"

#include <exception>

#include "platform/snmp/snmp_api.h"

namespace snmpagent {

void LogEscapedException(const char* entry) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            SnmpUtilDbgPrint(SNMP_LOG_ERROR, "kestrin: %s ended in an exception: %s", entry, e.what());
        } catch (...) {
            SnmpUtilDbgPrint(SNMP_LOG_ERROR, "kestrin: %s ended in an exception of unknown type", entry);
        }
    } catch (...) {
        // The line itself could not be made (no memory): there is nothing more to say it with.
    }
}

}  // namespace snmpagent
