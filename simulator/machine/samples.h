#pragma once
// The built-in sample machines and the "os" files that go with them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::vector<std::string> BuiltInSampleNames();
// One line saying what the sample is.
std::string BuiltInSampleDescription(std::string_view name);
std::optional<std::string> BuiltInSample(std::string_view name);

// The "os" file a sample of this platform writes: fixed values so that tests are
// deterministic (Windows 2000 on the NT family, Windows 98 on 9x).
std::string OsFileForPlatform(bool win9x);

}  // namespace sim
