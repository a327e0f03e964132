// SPDX-License-Identifier: MIT
// Converts the text of a Windows console, UTF-16, to and from the UTF-8 that fenu works in: the
// plain logic of the console's reads and writes, on every system, so that it can be tested.
#pragma once

#include <string>      // std::string, std::u16string
#include <string_view> // std::string_view, std::u16string_view

namespace fenu {

/// `units` in UTF-8. A surrogate without its partner becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

/// `text` in UTF-16. Each stretch that is no valid UTF-8 becomes U+FFFD: a byte that begins no
/// sequence, or a sequence cut short, up to where it fails.
std::u16string utf16_from_utf8(std::string_view text);

/// True when the last unit of `units` is the first half of a surrogate pair: a console read
/// that stopped inside a character outside the first plane, whose second half is still to come.
bool ends_inside_a_pair(std::u16string_view units);

/// True when a console read of `units` is the end of the input: a Ctrl-Z at its start, as the
/// console hands it when the user types Ctrl-Z and Enter.
bool ends_the_input(std::u16string_view units);

} // namespace fenu
