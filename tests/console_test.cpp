#include "console.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace fenu
