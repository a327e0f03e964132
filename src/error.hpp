// SPDX-License-Identifier: MIT
// fenu's failures: one family of errors, each a message for the user, thrown where a failure is
// met and caught once, in `main`.
#pragma once

#include <cstdint>     // std::int64_t
#include <stdexcept>   // std::runtime_error
#include <string>      // std::string, std::to_string
#include <string_view> // std::string_view
#include <type_traits> // std::is_integral_v
#include <utility>     // std::forward, std::move

namespace fenu {

/// A failure that ends the run. `what()` is the complete message for standard error, without
/// the trailing line feed. Caught once, in `main`, which prints it and exits with status 1.
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A fault of one restraint or directive of the input. The first ends the writing; the
/// conversion reads on to the end of the input and reports the others too, and then what it
/// passed over in `note`, which `main` writes after the faults.
struct restraint_fault : error {
    using error::error;
    restraint_fault(const std::string& message, std::string note_after)
        : error(message), note(std::move(note_after)) {}
    std::string note;
};

/// A write to the output that fell short. The conversion ends there; the front end, which knows
/// the file's name, reports it as "Error writing NAME.".
struct write_error : error {
    write_error() : error("Error writing the output.") {}
};

/// A read of a file that failed (an I/O error, not its end), thrown by its stream buffer. The
/// reader that meets it, which knows where it was, reports it with the place; out of memory is
/// no read error.
struct read_error : error {
    explicit read_error(const char* what = "read error") : error(what) {}
};

namespace detail {
inline void append_to(std::string& text, std::string_view part) {
    text += part;
}
inline void append_to(std::string& text, char part) {
    text += part;
}
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char>, int> = 0>
void append_to(std::string& text, T part) {
    text += std::to_string(part);
}
} // namespace detail

/// The text of `parts` (strings, characters and integers) one after another.
template <class... Parts> std::string cat(Parts&&... parts) {
    std::string text;
    (detail::append_to(text, std::forward<Parts>(parts)), ...);
    return text;
}

/// Throws `error` with the message made of `parts`, as `cat` joins them; never returns.
template <class... Parts> [[noreturn]] void fail(Parts&&... parts) {
    throw error(cat(std::forward<Parts>(parts)...));
}

/// Throws `restraint_fault` with the message made of `parts`; never returns.
template <class... Parts> [[noreturn]] void fail_restraint(Parts&&... parts) {
    throw restraint_fault(cat(std::forward<Parts>(parts)...));
}

/// `text` from the input as a message shows it: each control character, and each byte past
/// ASCII, as \xNN, so that the message stays one whole line, with nothing that a terminal would
/// act on or show otherwise than the file holds it.
inline std::string shown(std::string_view text) {
    std::string result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            result += c;
            continue;
        }
        const char hex[] = "0123456789ABCDEF";
        result += {'\\', 'x', hex[u >> 4], hex[u & 15]};
    }
    return result;
}

/// A name that the user typed (a file name) as a message shows it: as typed, UTF-8 and all, but
/// each control character as \xNN.
inline std::string shown_name(std::string_view text) {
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

/// Fails with "Error reading `what` on line `line_number`.", the message for a DIST line whose
/// numbers or atoms cannot be read: a `restraint_fault`.
[[noreturn]] inline void fail_on_line(std::string_view what, std::int64_t line_number) {
    fail_restraint("Error reading ", what, " on line ", line_number, ".");
}

/// Fails with "Error reading `what` on line `line_number`: `why`.", for a fault that the plain
/// message would not explain: a `restraint_fault`.
[[noreturn]] inline void fail_on_line(std::string_view what, std::int64_t line_number,
                                      std::string_view why) {
    fail_restraint("Error reading ", what, " on line ", line_number, ": ", why, ".");
}

} // namespace fenu
