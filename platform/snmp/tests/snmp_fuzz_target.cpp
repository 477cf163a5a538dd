// libFuzzer entry point: every input is one datagram for the decoder and the engine.

#include "snmp_fuzz_harness.h"

#include <cstdio>
#include <cstdlib>

using namespace platform::snmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SnmpHostSettings settings = fuzz::FuzzSettings();
    static fuzz::CMemoryAgent agent;
    static CSnmpEngine engine(settings, agent);
    std::string broken = fuzz::CheckOneInput(engine, ByteSpan(data, size));
    if (!broken.empty()) {
        std::fprintf(stderr, "property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
