#pragma once
// Service records, kept where Windows keeps them: the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\<name> with the values Type, Start, ErrorControl,
// ImagePath, DisplayName and ObjectName. A key there without a Type value (a driver's
// settings key, say) is not a service.

#include <string>
#include <string_view>
#include <vector>

#include "service_types.h"

namespace platform::service {

struct ServiceConfig {
    std::string name;
    std::string displayName;
    uint32_t serviceType = SERVICE_WIN32_OWN_PROCESS;
    uint32_t startType = SERVICE_DEMAND_START;
    uint32_t errorControl = SERVICE_ERROR_NORMAL;
    std::string imagePath;  // the command line, the program path quoted when it has blanks
    std::string account;    // empty: LocalSystem
};

// Names are 1 to 256 characters without slash, backslash or control characters.
bool ValidServiceName(std::string_view name);

ServiceError CreateServiceRecord(const ServiceConfig& config);               // ERROR_SERVICE_EXISTS when present
ServiceError QueryServiceRecord(std::string_view name, ServiceConfig& out);  // ERROR_SERVICE_DOES_NOT_EXIST
ServiceError DeleteServiceRecord(std::string_view name);                     // the key and everything below it

// A program path as an image path: always quoted, so a path with blanks names one program.
std::string QuoteProgramPath(std::string_view path);

// Splits an image path into an argument vector: a quoted first token, or else the text up
// to the first blank; the rest splits at blanks, with double quotes grouping. %NAME% is
// replaced by the environment variable when `expand` is set. False for an unterminated
// quote or an empty program.
bool SplitImagePath(std::string_view imagePath, bool expand, std::vector<std::string>& argv);

}  // namespace platform::service
