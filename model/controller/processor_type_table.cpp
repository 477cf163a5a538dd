#include "model/controller/processor_type_table.h"

#include "model/report/config_report_format.h"

namespace model {

// The further I/O processor models are named by their code: the firmware reports no name.
std::string ProcessorTypeName(uint32_t code) {
    switch (code) {
        case 0: return "T425";
        case 3: return "T800";
        case 5: return "T400";
        default:
            if ((code >= 16 && code <= 20) || (code >= 34 && code <= 41)) return report::Fmt("IOP-{}", code);
            return "unknown";
    }
}

}  // namespace model
