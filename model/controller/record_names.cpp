#include "model/controller/record_names.h"

namespace model {

std::string_view IoChipName(uint32_t code) {
    static constexpr std::array<std::string_view, 11> kScsi = {"53C700",     "53C700/66",  "53C720", "53C770",
                                                               "53C825",     "53C860",     "53C875", "53C895",
                                                               "53C10x0-33", "53C10x0-66", "AIC7899"};
    static constexpr std::array<std::string_view, 3> kFibre = {"HPFC5000", "HPFC5100B", "HPFC5200C"};
    constexpr uint32_t kFirstFibre = 32;
    if (code < kScsi.size()) return kScsi[code];
    // Testing the lower bound first keeps the unsigned subtraction from wrapping; code 33 gives
    // index 1.
    if (code >= kFirstFibre && code - kFirstFibre < kFibre.size()) return kFibre[code - kFirstFibre];
    return "???";
}

}  // namespace model
