// SPDX-License-Identifier: MIT
// Text between the program's UTF-8 and the Windows console's UTF-16.
#include "console_text.hpp"

namespace fenu {

namespace {

// Converts between UTF-16 and UTF-8 one code point at a time: each public converter decodes a code
// from its input, puts U+FFFD in place of what it cannot decode, and hands the code to the
// matching append helper. Both keep going after bad input rather than failing. The helpers check
// nothing themselves, so the decoders must pass them only whole codes below 0x110000 that are no
// surrogates. The two tests at the end look at a single unit of a console read.
constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

void append_utf8(std::string& text, char32_t code) {
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code < 0x80) {
        text += byte(code);
    } else if (code < 0x800) {
        text += byte(0xC0 | code >> 6);
        text += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += byte(0xE0 | code >> 12);
        text += byte(0x80 | (code >> 6 & 0x3F));
        text += byte(0x80 | (code & 0x3F));
    } else {
        text += byte(0xF0 | code >> 18);
        text += byte(0x80 | (code >> 12 & 0x3F));
        text += byte(0x80 | (code >> 6 & 0x3F));
        text += byte(0x80 | (code & 0x3F));
    }
}

void append_utf16(std::u16string& units, char32_t code) {
    if (code < 0x10000) {
        units += static_cast<char16_t>(code);
        return;
    }
    code -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (code >> 10));
    units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

} // namespace

std::string utf8_from_utf16(std::u16string_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Each half carries ten bits of the code less 0x10000: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
            code = replacement;
        }
        append_utf8(text, code);
    }
    return text;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length of the sequence that `lead` begins, and the least code it may hold.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        std::size_t n = 1;
        // Stops at the end of the text or at a byte that is no continuation; n then counts the
        // bytes taken, lead included, and equals length only for a whole sequence.
        for (; length > 1 && n < length && i + n < text.size(); ++n) {
            const auto next = static_cast<unsigned char>(text[i + n]);
            if ((next & 0xC0) != 0x80) break;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by length, this turns away codes written longer than needed: E0 80 80 decodes to
        // 0, below 0x800, so all three bytes become one U+FFFD.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = length != 0 && n == length && code >= least[length] && code < 0x110000 &&
                           (code < 0xD800 || code >= 0xE000);
        append_utf16(units, valid ? code : replacement);
        // n is at least 1, even for a byte that begins no sequence, so the loop moves on; the byte
        // that broke a sequence is read again as a lead.
        i += valid ? length : n; // an invalid sequence is replaced up to where it fails
    }
    return units;
}

bool ends_inside_a_pair(std::u16string_view units) {
    return !units.empty() && is_high_surrogate(units.back());
}

bool ends_the_input(std::u16string_view units) {
    return !units.empty() && units.front() == 0x1A;
}

} // namespace fenu
