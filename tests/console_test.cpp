// SPDX-License-Identifier: MIT
// Tests of the console's answers.
#include "console.hpp"
#include "error.hpp"

#include <gtest/gtest.h>

#include <sstream> // std::stringbuf
#include <string>

namespace fenu {
namespace {

// fenu waits for Enter only in a console window of its own, which would close with it: started
// from a file manager. A console that a shell, a script or a batch file shares stays open, and
// without a console for its input (a pipe, a file) there is nothing to wait on.
TEST(Console, WaitsForEnterOnlyInAWindowOfItsOwn) {
    struct {
        unsigned long processes;
        bool input_is_console, waits;
    } cases[] = {
        {1, true, true},   // double-clicked: the window is fenu's alone
        {2, true, false},  // typed at a command prompt, which shares the console
        {3, true, false},  // from a batch file
        {1, false, false}, // its own window, but the answers piped in
        {0, false, false}, // no console at all
        {0, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(waits_for_enter(c.processes, c.input_is_console), c.waits)
            << c.processes << " " << c.input_is_console;
}

// An answer is as long as a name the system opens, 4096 bytes on Linux, and no longer; a
// backslash at the very end of the answers is the answer's own.
TEST(Console, ReadsAnswersUpToTheLongestName) {
    struct {
        std::string text, answer, error;
    } cases[] = {
        {std::string(4096, 'a') + "\n", std::string(4096, 'a'), ""},
        {std::string(4097, 'a') + "\n", "",
         "Error reading input file name: it is longer than any name the system opens."},
        {"in.dat\\", "in.dat\\", ""},
        {"\\", "\\", ""},
    };
    for (const auto& c : cases) {
        std::stringbuf in(c.text);
        std::string answer, message;
        try {
            answer = read_answer(in, "input file name");
        } catch (const error& e) {
            message = e.what();
        }
        EXPECT_EQ(answer, c.answer) << c.text.size();
        EXPECT_EQ(message, c.error) << c.text.size();
    }
}

} // namespace
} // namespace fenu
