/*
 * Runs ParseNetworkSettings over a table of texts and checks either the parsed address and port or
 * the start of the error message. Accepted texts cover comments, optional spaces, a carriage
 * return and a last line without a newline; refused ones must name the line at fault.
 */
#include "service/network_settings.h"

#include <gtest/gtest.h>

namespace dolvane {
namespace {

TEST(NetworkSettings, ParsesTheFileAndRefusesWhatIsNotASetting) {
    struct Case {
        const char* text;
        bool ok;
        // Empty when the text sets no address, whereas a port not set comes back as 11798. In
        // refused cases address and port are not compared.
        std::optional<uint32_t> address;
        uint16_t port;
        const char* error;
    } cases[] = {
        {"", true, std::nullopt, 11798, ""},
        {"# nothing\n\n", true, std::nullopt, 11798, ""},
        {"address = 127.0.0.5\n", true, 0x7F000005, 11798, ""},
        {"address=127.0.0.9 # mine\r\nport = 0\n", true, 0x7F000009, 0, ""},
        {"port = 40000", true, std::nullopt, 40000, ""},
        {"address = 10.0.0.1\n", false, std::nullopt, 0, "line 1: the address must be a loopback"},
        {"address = 127.0.0\n", false, std::nullopt, 0, "line 1: the address"},
        {"\nport = 65536\n", false, std::nullopt, 0, "line 2: the port must be"},
        {"port = -1\n", false, std::nullopt, 0, "line 1: the port"},
        {"port = \n", false, std::nullopt, 0, "line 1: the port"},
        {"colour = blue\n", false, std::nullopt, 0, "line 1: unknown key 'colour'"},
        {"address 127.0.0.1\n", false, std::nullopt, 0, "line 1: expected key = value"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto s = ParseNetworkSettings(c.text, error);
        ASSERT_EQ(s.has_value(), c.ok) << c.text << error;
        if (s) {
            EXPECT_EQ(s->address, c.address) << c.text;
            EXPECT_EQ(s->port, c.port) << c.text;
        } else {
            // rfind from position 0 matches only at the start, so the table can hold shortened
            // messages.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        }
    }
    std::string error;
    // One long comment line would be valid by its content, so its size is what gets it refused.
    EXPECT_FALSE(ParseNetworkSettings(std::string(5000, '#'), error));
}

}  // namespace
}  // namespace dolvane
