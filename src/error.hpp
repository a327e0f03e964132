// The one error type of fenu: a message for the user, thrown where a failure is met.
#pragma once

#include <stdexcept> // std::runtime_error
#include <string>    // std::string

namespace fenu {

/// A failure that ends the run. `what()` is the complete message for standard error, without
/// the trailing line feed. Caught once, in `main`, which prints it and exits with status 1.
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws `error` with `message`; never returns.
[[noreturn]] inline void fail(const std::string& message) {
    throw error(message);
}

} // namespace fenu
