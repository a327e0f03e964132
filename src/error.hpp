// The one error type of fenu: a message for the user, thrown where a failure is met.
#pragma once

#include <cstdint>     // std::int64_t
#include <stdexcept>   // std::runtime_error
#include <string>      // std::string, std::to_string
#include <string_view> // std::string_view

namespace fenu {

/// A failure that ends the run. `what()` is the complete message for standard error, without
/// the trailing line feed. Caught once, in `main`, which prints it and exits with status 1.
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A fault of one restraint or directive of the input. The first ends the writing; the
/// conversion reads on to the end of the input and reports the others too.
struct restraint_fault : error {
    using error::error;
};

/// A write to the output that fell short. The conversion ends there; the front end, which knows
/// the file's name, reports it as "Error writing NAME.".
struct write_error : error {
    write_error() : error("Error writing the output.") {}
};

/// A read of a file that failed (an I/O error, not its end), thrown by its stream buffer. The
/// reader that meets it, which knows where it was, reports it; out of memory is no read error.
struct read_error : std::runtime_error {
    explicit read_error(const char* what = "read error") : std::runtime_error(what) {}
};

/// `text` from the input as a message shows it: each control character as \xNN, so that the
/// message stays one whole line, with nothing that a terminal would act on.
inline std::string shown(std::string_view text) {
    std::string result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            result += c;
            continue;
        }
        const char hex[] = "0123456789ABCDEF";
        result += {'\\', 'x', hex[u >> 4], hex[u & 15]};
    }
    return result;
}

/// Throws `error` with `message`; never returns.
[[noreturn]] inline void fail(const std::string& message) {
    throw error(message);
}

/// Throws `restraint_fault` with `message`; never returns.
[[noreturn]] inline void fail_restraint(const std::string& message) {
    throw restraint_fault(message);
}

/// Fails with "Error reading `what` on line `line_number`.", the message for a DIST line whose
/// numbers or atoms cannot be read: a `restraint_fault`.
[[noreturn]] inline void fail_on_line(std::string_view what, std::int64_t line_number) {
    fail_restraint("Error reading " + std::string(what) + " on line " +
                   std::to_string(line_number) + ".");
}

/// Fails with "Error reading `what` on line `line_number`: `why`.", for a fault that the plain
/// message would not explain: a `restraint_fault`.
[[noreturn]] inline void fail_on_line(std::string_view what, std::int64_t line_number,
                                      std::string_view why) {
    fail_restraint("Error reading " + std::string(what) + " on line " +
                   std::to_string(line_number) + ": " + std::string(why) + ".");
}

} // namespace fenu
