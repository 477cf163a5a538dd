// The controller's message log: its machine file form, refused malformed sections, and the
// report data request handing it out in rounds.
#include <gtest/gtest.h>

#include <string>

#include "simulator/machine/machine_file.h"

namespace {

using namespace sim;

// Smallest base the tests append to: one machine, one port and controller 0. A section added after
// it can name controller 0, while number 5 has no controller to belong to.
constexpr const char* OneController = R"([machine]
platform = nt

[port 0]
controller = 0

[controller 0]
)";

TEST(MessageLogFile, RoundTripsEntriesAndCursor) {
    // Both entries use the header [message 0] because the number names the controller, not the
    // entry. Repeated headers append, so the order in the text is the order in the log.
    const std::string text = std::string(OneController) +
                             "\n[message 0]\nkind = 0\nsource = \"Screen\"\ntext = \"disk \\\"A\\\" ready\"\n"
                             "\n[message 0]\nkind = 3\nsource = \"Event\"\ntext = \"rebuild started\"\n"
                             "\n[message_cursor 0]\ncursor = 1\n";
    Machine m;
    std::string error;
    ASSERT_TRUE(ParseMachine(text, m, error)) << error;
    // The log is reached through the controller, so the pointer is checked before it is used.
    const Controller* c = m.Find(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->messageLog.entries.size(), 2u);
    EXPECT_EQ(c->messageLog.entries[0].text, "disk \"A\" ready");
    EXPECT_EQ(c->messageLog.entries[1].kind, 3u);
    EXPECT_EQ(c->messageLog.cursor, 1u);
    Machine again;
    // Reading the written text back shows that the writer keeps both entries, their quoting and
    // the cursor.
    ASSERT_TRUE(ParseMachine(WriteMachine(m), again, error)) << error;
    ASSERT_NE(again.Find(0), nullptr);
    EXPECT_EQ(again.Find(0)->messageLog.entries.size(), 2u);
    EXPECT_EQ(again.Find(0)->messageLog.entries[1].source, "Event");
    EXPECT_EQ(again.Find(0)->messageLog.cursor, 1u);
}

TEST(MessageLogFile, RefusesMalformedSections) {
    // At 28 and 256 characters the source and the text are already too long to be accepted.
    const std::string longSource(28, 's'), longText(256, 't');
    const char* cases[] = {
        "\n[message]\nkind = 0\n",    // no controller
        "\n[message 5]\nkind = 0\n",  // controller not listed
        "\n[message x]\nkind = 0\n",
        "\n[message 0]\nkind = many\n",
        "\n[message 0]\ncolour = 1\n",
        "\n[message 0]\nsource = unquoted\n",
        "\n[message_cursor 0]\ncursor = -1\n",
        "\n[message_cursor 0]\nplace = 1\n",
    };
    for (const char* extra : cases) {
        Machine m;
        std::string error;
        EXPECT_FALSE(ParseMachine(std::string(OneController) + extra, m, error)) << extra;
        // A refusal must also say why, so an empty error fails the case.
        EXPECT_FALSE(error.empty()) << extra;
    }
    for (const std::string& extra :
         {"\n[message 0]\nsource = \"" + longSource + "\"\n", "\n[message 0]\ntext = \"" + longText + "\"\n"}) {
        Machine m;
        std::string error;
        EXPECT_FALSE(ParseMachine(std::string(OneController) + extra, m, error)) << extra.size();
    }
}

}  // namespace
