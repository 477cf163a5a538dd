// The host name mail gives for a computer name: ASCII names as they stand, others in their
// IDNA form (the expected forms as Python's IDNA codec writes them), and "localhost" for what
// cannot be a host name.
#include <gtest/gtest.h>

#include "platform/mail/mail_host_name.h"

namespace {

using platform::mail::MailHostName;
using platform::mail::Punycode;

TEST(MailHostNameTest, NamesBeyondAsciiTakeTheirIdnaForm) {
    struct Case {
        std::string computer, host;
    } cases[] = {
        {"MAILHOST", "MAILHOST"},
        {"MY<SERVER>@1", "MYSERVER1"},
        {"M\xC3\x9CNCHEN-SRV", "xn--mnchen-srv-9db"},
        {"m\xC3\xBCnchen-srv", "xn--mnchen-srv-9db"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "xn--1lqs71d"},
        {"\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9.b\xC3\xBCro",
         "xn--ncd-dma1a7bzb.xn--bro-hoa"},
        {"", "localhost"},
        {" <>@", "localhost"},
        {"\xC3\xBC..x", "localhost"},                      // an empty label
        {std::string(60, 'a') + "\xC3\xBC", "localhost"},  // a label beyond 63
        {"\xFF"
         "ABC\xC3",
         "ABC"},  // no UTF-8: its ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(MailHostName(c.computer), c.host) << c.computer;
}

TEST(MailHostNameTest, PunycodeFollowsTheSamplesOfItsRfc) {
    // RFC 3492, 7.1: (A) Arabic (Egyptian) and (L) Japanese samples.
    EXPECT_EQ(
        Punycode("\xD9\x84\xD9\x8A\xD9\x87\xD9\x85\xD8\xA7\xD8\xA8\xD8\xAA\xD9\x83\xD9\x84\xD9\x85\xD9\x88\xD8\xB4"
                 "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F"),
        "egbpdaj6bu4bxfgehfvwxn");
    EXPECT_EQ(Punycode("3\xE5\xB9\xB4"
                       "B\xE7\xB5\x84\xE9\x87\x91\xE5\x85\xAB\xE5\x85\x88\xE7\x94\x9F"),
              "3B-ww4c5e180e575a65lsy2b");
    EXPECT_EQ(Punycode("\xFF"), "");
}

}  // namespace
