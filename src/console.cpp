#include "console.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <new> // std::bad_alloc

namespace fenu {

using traits = std::streambuf::traits_type;

void fail_reading(std::string_view what, const std::string& why) {
    fail("Error reading " + std::string(what) + ": " + why + ".");
}

void fail_unclosed(std::string_view what, traits::int_type quote) {
    fail_reading(what, std::string("no closing ") + traits::to_char_type(quote) + " on its line");
}

std::string read_answer(std::streambuf& in, std::string_view what) {
    traits::int_type c = in.sbumpc();
    while (c != traits::eof() && is_c_space(traits::to_char_type(c))) c = in.sbumpc();
    if (c == traits::eof()) fail_reading(what, "standard input ended");
    std::string answer;
    try {
        answer = read_rest_of_answer(in, c, what);
    } catch (const std::bad_alloc&) {
        // The text read so far is freed by now, so the message can be made.
        fail_reading(what, "out of memory");
    }
    // No file name holds one, and the system would take the name only up to it.
    if (answer.find('\0') != std::string::npos) fail_reading(what, "the answer holds a NUL byte");
    return answer;
}

} // namespace fenu
