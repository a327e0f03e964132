// SPDX-License-Identifier: MIT
// Tests of the text between UTF-8 and UTF-16.
#include "console_text.hpp"

#include <gtest/gtest.h>

#include <random> // std::mt19937
#include <string>

namespace fenu {
namespace {

TEST(ConsoleText, ConvertsUtf16ToUtf8) {
    struct {
        std::u16string units;
        std::string text;
    } cases[] = {
        {u"in.dat", "in.dat"},
        {u"r\u00e9sum\u00e9.dat", "r\xc3\xa9sum\xc3\xa9.dat"},
        {u"\u03b1 \u539f\u5b50.txt", "\xce\xb1 \xe5\x8e\x9f\xe5\xad\x90.txt"},
        {u"\U0001F600.dat", "\xf0\x9f\x98\x80.dat"},            // a surrogate pair
        {std::u16string(1, u'\xD83D') + u"x", "\xef\xbf\xbdx"}, // a high half alone
        {u"x" + std::u16string(1, u'\xDE00'), "x\xef\xbf\xbd"}, // a low half alone
        {std::u16string(1, u'\xD83D'), "\xef\xbf\xbd"},         // cut at the end
        {std::u16string(u"\0a", 2), std::string("\0a", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_from_utf16(c.units), c.text) << c.text;
}

TEST(ConsoleText, ConvertsUtf8ToUtf16) {
    struct {
        std::string text;
        std::u16string units;
    } cases[] = {
        {"Error opening caf\xc3\xa9.dat for input.\r\n",
         u"Error opening caf\u00e9.dat for input.\r\n"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a\xff"
         "b",
         u"a\uFFFDb"},             // a byte that begins nothing
        {"a\xe5\x8e", u"a\uFFFD"}, // a sequence cut short by the end
        {"a\xe5\x8e"
         "b",
         u"a\uFFFDb"},                 // ... and by a byte that continues nothing
        {"\xc0\xaf", u"\uFFFD\uFFFD"}, // an overlong slash: no valid lead
        {"\xed\xa0\x80", u"\uFFFD"},   // a surrogate's code in UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.text), c.units) << c.text;
}

// Every character survives the way there and back.
TEST(ConsoleText, RoundTripsEveryCharacter) {
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        std::u16string units;
        for (int n = 0; n < 8; ++n) {
            char32_t code = random() % 0x110000;
            if (code >= 0xD800 && code < 0xE000) code = 'x';
            if (code < 0x10000) {
                units += static_cast<char16_t>(code);
            } else {
                units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
        }
        ASSERT_EQ(utf16_from_utf8(utf8_from_utf16(units)), units);
    }
}

// How a console read is taken: the first half of a pair waits for its second, and Ctrl-Z at the
// start of a read ends the input.
TEST(ConsoleText, TellsWhereAConsoleReadStops) {
    EXPECT_TRUE(ends_inside_a_pair(u"in.dat " + std::u16string(1, u'\xD83D')));
    EXPECT_FALSE(ends_inside_a_pair(u"in.dat \U0001F600"));
    EXPECT_FALSE(ends_inside_a_pair(u""));
    EXPECT_TRUE(ends_the_input(u"\x1a\r\n"));
    EXPECT_FALSE(ends_the_input(u"in\x1a.dat"));
    EXPECT_FALSE(ends_the_input(u""));
}

} // namespace
} // namespace fenu
