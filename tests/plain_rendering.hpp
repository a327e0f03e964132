// SPDX-License-Identifier: MIT
// The reading and conversion rules rendered as plainly as possible, with the C library and
// whole strings (lines cut one character at a time, sscanf on the numbers and serials, snprintf
// for the output): the reference that the differential test and the fuzz target hold the
// converters to.
#pragma once

#include "conversion.hpp"

#include <algorithm> // std::remove_if
#include <cctype>    // std::toupper
#include <cerrno>    // errno
#include <cmath>     // std::isfinite
#include <cstdio>    // std::sscanf, std::snprintf
#include <cstdlib>   // std::strtoll
#include <cstring>   // std::strlen
#include <map>       // std::map
#include <string>    // std::string
#include <utility>   // std::pair
#include <vector>    // std::vector

namespace fenu::test::plain {

inline std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

inline std::string on_line(const std::string& what, std::size_t n, const std::string& why = "") {
    return "Error reading " + what + " on line " + std::to_string(n) + (why.empty() ? "" : ": ") +
           why + ".";
}

/// `text` with each control character and each byte past ASCII written as \xNN, as messages
/// show atoms.
inline std::string shown(const std::string& text) {
    std::string result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127) {
            result += c;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", u);
        result += hex;
    }
    return result;
}

/// `input` cut into lines: at a line feed, a carriage return and line feed, or a carriage return
/// alone, after a UTF-8 byte-order mark.
inline std::vector<std::string> lines_of(const std::string& input) {
    std::vector<std::string> lines;
    std::size_t i = input.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (i < input.size()) {
        std::string line;
        for (; i < input.size(); ++i) {
            if (input[i] == '\n' || input[i] == '\r') {
                i += input.compare(i, 2, "\r\n") == 0 ? 2 : 1;
                break;
            }
            line += input[i];
        }
        lines.push_back(line);
    }
    return lines;
}

/// The line without its leading spaces and tabs.
inline std::string unindented(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    return i == std::string::npos ? "" : line.substr(i);
}

/// How many letters of `keyword` begin `text` in any case.
inline std::size_t letters_at(const std::string& text, const std::string& keyword) {
    std::size_t n = 0;
    while (n < keyword.size() && n < text.size() &&
           std::toupper(static_cast<unsigned char>(text[n])) == keyword[n])
        ++n;
    return n;
}

inline bool letter_at(const std::string& text, std::size_t n) {
    return n < text.size() && std::isalpha(static_cast<unsigned char>(text[n]));
}

/// The DISTANCES keyword's length at the start of `text`: DIST and more of it, followed by
/// anything, or DI or DIS followed by no letter; else 0.
inline std::size_t dist_keyword_at(const std::string& text) {
    const std::size_t n = letters_at(text, "DISTANCES");
    return n >= 4 || (n >= 2 && !letter_at(text, n)) ? n : 0;
}

/// The CONTINUE keyword's length at the start of `text`: three of its letters or more,
/// followed by no letter; else 0.
inline std::size_t cont_keyword_at(const std::string& text) {
    const std::size_t n = letters_at(text, "CONTINUE");
    return n >= 3 && !letter_at(text, n) ? n : 0;
}

inline bool is_cont(const std::string& text) {
    return cont_keyword_at(text) != 0;
}

/// A backslash or hash in the first column, and then a space, a tab or nothing.
inline bool is_comment(const std::string& line) {
    return !line.empty() && (line[0] == '\\' || line[0] == '#') &&
           (line.size() == 1 || line[1] == ' ' || line[1] == '\t');
}

/// A backslash or hash in the first column, and then a letter.
inline bool is_command(const std::string& line) {
    return (line.size() >= 2 && (line[0] == '\\' || line[0] == '#')) && letter_at(line, 1);
}

/// \LIST 16, in any case, with spaces or tabs between, and after 16 white space or nothing.
inline bool is_list_16(const std::string& line) {
    if (upper(line.substr(1, 4)) != "LIST") return false;
    const std::size_t number = line.find_first_not_of(" \t", 5);
    return number != 5 && number != std::string::npos && line.compare(number, 2, "16") == 0 &&
           (number + 2 == line.size() ||
            std::string(" \t\n\v\f\r").find(line[number + 2]) != std::string::npos);
}

inline bool is_rem(const std::string& text) {
    return upper(text.substr(0, 3)) == "REM" &&
           (text.size() == 3 || !std::isalpha(static_cast<unsigned char>(text[3])));
}

/// `value` as printf's "%f" writes it.
inline std::string fixed(double value) {
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%f", value);
    return text.data();
}

/// The words of atoms, each with where it begins: cut at white space, parentheses, commas and
/// "=", without TO.
inline std::vector<std::pair<std::string, std::size_t>> words_at(const std::string& atoms) {
    std::vector<std::pair<std::string, std::size_t>> words;
    std::string word;
    const std::string text = atoms + " ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::string(" \t\r\n\v\f(),=").find(text[i]) == std::string::npos) {
            word += text[i];
            continue;
        }
        if (!word.empty() && upper(word) != "TO") words.emplace_back(word, i - word.size());
        word.clear();
    }
    return words;
}

/// What the reader hands on: an other line, or a pair with its directive's numbers.
// White space as scanf sees it.
const std::string c_spaces = " \t\n\v\f\r";

/// What an atom's operator may be, for `operator_at`.
enum class operator_kind { identity, translation, any };

/// Where the operator begins in `inside`, an atom's "(" and all up to its ")": at the comma
/// after a serial, as in "(5 , 1,1 ,0,0,0" or "(5,1" or "(5,,,0"; npos when there is none, or
/// it is not of `kind`: the identity (S and L 1, no translation), a translation (S and L 1,
/// the translations whole numbers of one or two digits and a minus sign or none), or any that
/// can be read (S of up to three digits and a minus sign or none, L of up to two digits).
/// (By hand, not by std::regex, whose matching recurses once a character and overflows the
/// stack on long lines.)
inline std::size_t operator_at(const std::string& inside, operator_kind kind) {
    const std::size_t npos = std::string::npos;
    const std::size_t serial = inside.find_first_not_of(c_spaces, 1);
    const std::size_t serial_end = inside.find_first_of(c_spaces + "(),=", serial);
    if (serial == npos || serial_end == serial || serial_end == npos) return npos;
    const std::size_t at = inside.find_first_not_of(c_spaces, serial_end);
    if (at == npos || inside[at] != ',') return npos;
    // Up to five fields, each empty or its default: 1, 1, and a translation of 0.
    std::vector<std::string> fields(1);
    for (std::size_t i = at + 1; i < inside.size(); ++i) {
        if (inside[i] == ',') {
            fields.emplace_back();
        } else if (c_spaces.find(inside[i]) == npos) {
            fields.back() += inside[i];
            if (i + 1 < inside.size() && c_spaces.find(inside[i + 1]) != npos &&
                inside.find_first_not_of(c_spaces, i + 1) != npos &&
                inside[inside.find_first_not_of(c_spaces, i + 1)] != ',')
                return npos; // two words in one field
        }
    }
    if (fields.size() > 5) return npos;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& f = fields[k];
        if (f.empty()) continue;
        const bool signed_field = k != 1 && f[0] == '-';
        const std::string digits = f.substr(signed_field ? 1 : 0);
        const bool whole = !digits.empty() && digits.size() <= (k == 0 ? 3u : 2u) &&
                           digits.find_first_not_of("0123456789") == npos;
        if (!whole) return npos;
        const long value = (signed_field ? -1 : 1) * std::stol(digits);
        if (kind == operator_kind::any) continue;
        if (k < 2 ? value != 1 : kind == operator_kind::identity && value != 0) return npos;
    }
    return at;
}

/// True when `text` begins with two numbers written with decimal commas, as "1,54;0,01".
inline bool has_decimal_commas(const std::string& text) {
    std::size_t i = 0;
    auto run = [&](const std::string& set) {
        const std::size_t end = std::min(text.find_first_not_of(set, i), text.size());
        const bool any = end > i;
        i = end;
        return any;
    };
    auto comma = [&] { return i < text.size() && text[i] == ',' && ++i; };
    const std::string digits = "0123456789";
    run(c_spaces);
    return run(digits) && comma() && run(digits) && run(";, \t") && run(digits) && comma() &&
           run(digits);
}

/// Reads the distance and the tolerance at the start of `rest`, as sscanf's "%lf%*c%lf%n"
/// does, or with spaces and tabs before the one character between them, when it is no letter,
/// or before the tolerance alone; `used` is where the tolerance ends. False unless both are read
/// and finite.
inline bool numbers_of(const std::string& rest, double& distance, double& tolerance, int& used) {
    int first_used = -1, second_used = -1;
    if (std::sscanf(rest.c_str(), "%lf%n", &distance, &first_used) != 1 || first_used <= 0)
        return false;
    std::size_t separator = rest.find_first_not_of(" \t", std::size_t(first_used));
    if (separator == std::string::npos) separator = rest.size();
    const std::size_t length = std::strlen(rest.c_str()); // a NUL ends the text
    const bool after_blanks = separator > std::size_t(first_used);
    const auto letter = [](char c) {
        return static_cast<unsigned char>(c) < 128 && std::isalpha(static_cast<unsigned char>(c));
    };
    if (after_blanks && separator < length &&
        std::sscanf(rest.c_str() + separator, "%lf%n", &tolerance, &second_used) == 1) {
        used = static_cast<int>(separator) + second_used;
    } else if (separator < length && !(after_blanks && letter(rest[separator])) &&
               std::sscanf(rest.c_str() + separator + 1, "%lf%n", &tolerance, &second_used) == 1) {
        used = static_cast<int>(separator) + 1 + second_used;
    } else {
        return false;
    }
    return std::isfinite(distance) && std::isfinite(tolerance);
}

/// True when `text` begins with a directive of LIST 16 as Crystals lists them, or CONTINUE or END:
/// its first word, of letters and -()', a beginning of one's name, or the name a beginning of it.
inline bool is_directive(const std::string& text) {
    const char* names[] = {
        "DEFINE", "RESTRAIN", "DISTANCES",    "ANGLES",    "VIBRATIONS", "COMPILER", "EXECUTION",
        "NO",     "FUNCTION", "U(IJ)'S",      "TERM",      "EQUATE",     "PLANAR",   "SUM",
        "FORM",   "AVERAGE",  "LIMIT",        "NONBONDED", "ORIGIN",     "REM",      "SAME",
        "DELU",   "SIMU",     "A-VIBRATIONS", "A-U(IJ)'S", "A-DISTANCE", "UXZBAR",   "UYZBAR",
        "UZZBAR", "UPERP",    "UALIGN",       "URIGU",     "ULIJ",       "UPLANE",   "UXXQIV",
        "UXYQIV", "UXZQIV",   "UYYQIV",       "UYZQIV",    "UZZQIV",     "UEIG",     "UQISO",
        "UVOL",   "UEQIV",    "UTLS",         "CONTINUE",  "END"};
    std::string word;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!((u < 128 && std::isalpha(u)) || c == '-' || c == '(' || c == ')' || c == '\'')) break;
        word += static_cast<char>(std::toupper(u));
    }
    if (word.empty()) return false;
    for (const std::string name : names) {
        const std::size_t n = std::min(name.size(), word.size());
        if (name.compare(0, n, word, 0, n) == 0) return true;
    }
    return false;
}

/// True when `rest`, what follows a DIST keyword and is no distance and tolerance, holds a
/// distance and after it nothing but a separator before its "=" or its end.
inline bool lacks_tolerance(const std::string& rest) {
    double distance = 0;
    int used = -1;
    if (std::sscanf(rest.c_str(), "%lf%n", &distance, &used) != 1 || used <= 0 ||
        !std::isfinite(distance))
        return false;
    std::size_t i = rest.find_first_not_of(" \t", static_cast<std::size_t>(used));
    if (i != std::string::npos && rest[i] != '=' &&
        !(static_cast<unsigned char>(rest[i]) < 128 &&
          std::isalnum(static_cast<unsigned char>(rest[i]))))
        i = rest.find_first_not_of(" \t", i + 1);
    return i == std::string::npos || rest[i] == '=';
}

/// The first word of `atoms`, cut as words are, TO and all.
inline std::string first_word_of(const std::string& atoms) {
    const std::string ends = c_spaces + "(),=";
    const std::size_t word = atoms.find_first_not_of(ends);
    return word == std::string::npos ? ""
                                     : atoms.substr(word, atoms.find_first_of(ends, word) - word);
}

struct event {
    bool other = false;
    std::string fault; // the message of a fault of the input, handed on as an other line
    double distance = 0, tolerance = 0;
    std::string element[2], serial[2];
    std::size_t line[2] = {}; // the lines of the two serials
};

struct reading {
    std::vector<event> events; // the faults among them
    std::string error;         // a failure that ends the reading
};

/// The faults of a conversion as they are reported: one a line, the first 20, then a count of
/// the others.
inline std::string reported(const std::vector<std::string>& faults) {
    std::string message;
    for (std::size_t i = 0; i < faults.size() && i < 20; ++i)
        message += (i > 0 ? "\n" : "") + faults[i];
    if (faults.size() > 20)
        message += "\n... and " + std::to_string(faults.size() - 20) + " more faults.";
    return message;
}

inline reading read_once(const std::string& input) {
    reading r;
    if (input.compare(0, 2, "\xff\xfe") == 0 || input.compare(0, 2, "\xfe\xff") == 0) {
        r.error = "Error reading input: it is in UTF-16; save it as UTF-8 or ASCII.";
        return r;
    }
    const std::vector<std::string> lines = lines_of(input);
    bool in_directive = false;
    double distance = 0, tolerance = 0;
    std::size_t directive_line = 0;
    std::string directive_numbers;      // what follows the DIST keyword
    bool comma_after_tolerance = false; // a comma and a digit follow the tolerance at once
    std::vector<std::string> held;
    std::vector<std::size_t> held_lines;
    std::vector<std::string> held_refusals; // each held word's refused operator, or nothing
    bool any = false;
    bool refused = false; // the directive is a faulty one, whose rest is passed over
    // Hands on the fault `message`; the rest of its directive is passed over.
    auto fault = [&](const std::string& message, bool refuse = true) {
        event e;
        e.other = true;
        e.fault = message;
        r.events.push_back(e);
        r.error.clear();
        if (refuse) {
            in_directive = true;
            refused = true;
            held.clear();
            held_lines.clear();
            held_refusals.clear();
        }
    };
    // False, with the error, when `word`, the first of a directive's atoms on line n, names a
    // restraint of no GSAS or TOPAS form.
    auto first_word_allowed = [&](const std::string& word, std::size_t n) {
        std::string w = upper(word);
        if (w == "MEAN") {
            r.error = on_line("atoms", n,
                              "MEAN restraints have no GSAS or TOPAS form; remove the "
                              "line or make it a REM line");
            return false;
        }
        if (w.size() >= 4 && std::string("DIFFERENCE").compare(0, w.size(), w) == 0) {
            r.error = on_line("atoms", n,
                              "DIFFERENCE restraints have no GSAS or TOPAS form; remove "
                              "the line or make it a REM line");
            return false;
        }
        return true;
    };
    const std::string decimal_hint = "; the distance and tolerance seem to be written with decimal "
                                     "commas: write them with points, as in 1.54,0.01";
    auto looks_decimal = [&] {
        return has_decimal_commas(directive_numbers) || comma_after_tolerance;
    };
    // False, with the error, unless the directive's numbers are above zero as "%f" writes them;
    // checked on the directive's line, `n`, a fault there tells of decimal commas.
    auto numbers_above_zero = [&](std::size_t n = 0) {
        const std::pair<const char*, double> numbers[] = {{"distance", distance},
                                                          {"tolerance", tolerance}};
        for (auto [which, value] : numbers) {
            const std::string written = fixed(value);
            if (written[0] != '-' && written.find_first_not_of("0.") != std::string::npos) continue;
            r.error = on_line("distance and tolerance", directive_line,
                              std::string("the ") + which + " " + written + " is not above zero" +
                                  (n == directive_line && looks_decimal() ? decimal_hint : ""));
            return false;
        }
        return true;
    };
    // Takes the atoms of line n; false on a fault.
    auto take_atoms = [&](std::string atoms, std::size_t n) {
        std::map<std::size_t, std::string> refused_at; // operators refused, by their serial
        // The directive's own faults before those of its atoms' operators.
        if (!any && atoms.find(',') != std::string::npos &&
            !(first_word_allowed(first_word_of(atoms), n) && numbers_above_zero(n)))
            return false;
        for (std::size_t open = atoms.find('('); open != std::string::npos;
             open = atoms.find('(', open + 1)) {
            std::size_t close = atoms.find(')', open);
            std::string inside =
                atoms.substr(open, close == std::string::npos ? close : close - open);
            if (inside.find(',') == std::string::npos) continue;
            const std::size_t identity = operator_at(inside, operator_kind::identity);
            if (close != std::string::npos && identity != std::string::npos) {
                atoms.replace(open + identity, inside.size() - identity, inside.size() - identity,
                              ' ');
                continue;
            }
            std::size_t name = open;
            while (name > 0 &&
                   std::string(" \t\r\n\v\f(),=").find(atoms[name - 1]) == std::string::npos)
                --name;
            const bool closed = close != std::string::npos;
            const bool translated =
                closed && operator_at(inside, operator_kind::translation) != std::string::npos;
            const bool readable =
                closed && operator_at(inside, operator_kind::any) != std::string::npos;
            const std::string why =
                shown(atoms.substr(name, closed ? close + 1 - name : std::string::npos)) +
                (translated ? " lies in another cell, which only the exp form can name; convert to "
                              "exp, or remove the line or make it a REM line"
                 : readable ? " has a symmetry operator, which only the exp form can name; "
                              "convert to exp, or remove the line or make it a REM line"
                            : " has a symmetry operator, which GSAS and TOPAS cannot name; remove "
                              "the line or make it a REM line");
            // Written whole, the atom is refused in its turn; else at once.
            const std::size_t comma = open + inside.find(',');
            const std::size_t serial = atoms.find_first_not_of(c_spaces, open + 1);
            const std::size_t serial_end = atoms.find_first_of(c_spaces + "(),=", serial);
            if (close == std::string::npos || serial >= comma ||
                atoms.find_first_not_of(c_spaces, serial_end) != comma) {
                r.error = on_line("atoms", n, why);
                return false;
            }
            atoms.replace(comma, close - comma, close - comma, ' ');
            refused_at[serial] = why;
        }
        for (const auto& [word, at] : words_at(atoms)) {
            if (!any && !(first_word_allowed(word, n) && numbers_above_zero(n))) return false;
            any = true;
            held.push_back(word);
            held_lines.push_back(n);
            held_refusals.push_back(refused_at.count(at) ? refused_at[at] : "");
            if (held.size() < 4) continue;
            for (int k = 0; k < 4; ++k) {
                const unsigned char c = static_cast<unsigned char>(held[k][0]);
                if (k % 2 == 1) {
                    if (!std::isdigit(c)) {
                        r.error = on_line("atoms", held_lines[k],
                                          "the serial " + shown(held[k]) +
                                              " does not begin with a digit; Crystals writes "
                                              "atoms as C(1)");
                        return false;
                    }
                    if (held_refusals[k].empty()) continue;
                    r.error = on_line("atoms", held_lines[k], held_refusals[k]);
                    return false;
                }
                if (c < 128 && std::isalpha(c)) continue;
                std::string why = "the element " + shown(held[k]) + " does not begin with a letter";
                if (held_lines[k] == directive_line && looks_decimal()) why += decimal_hint;
                r.error = on_line("atoms", held_lines[k], why);
                return false;
            }
            event e;
            e.distance = distance;
            e.tolerance = tolerance;
            for (int k = 0; k < 2; ++k) {
                e.element[k] = held[2 * k];
                e.serial[k] = held[2 * k + 1];
                e.line[k] = held_lines[2 * k + 1];
            }
            r.events.push_back(e);
            held.clear();
            held_lines.clear();
            held_refusals.clear();
        }
        // The serials carried on to the next line are refused now, with their line.
        for (std::size_t k = 1; k < held.size(); k += 2)
            if (held_lines[k] == n && !held_refusals[k].empty()) {
                r.error = on_line("atoms", held_lines[k], held_refusals[k]);
                return false;
            }
        return true;
    };
    auto end_directive = [&] {
        in_directive = false;
        if (refused) {
            refused = false;
            return true;
        }
        if (!held.empty()) {
            r.error = on_line("atoms", held_lines[0], "words left over after the last atom pair");
            for (std::size_t k = 1; k < held.size(); k += 2)
                if (!std::isdigit(static_cast<unsigned char>(held[k][0]))) {
                    r.error = on_line("atoms", held_lines[k],
                                      "the serial " + shown(held[k]) +
                                          " does not begin with a digit; Crystals writes atoms as "
                                          "C(1)");
                    break;
                }
            held.clear();
            held_lines.clear();
            held_refusals.clear();
            return false;
        }
        if (!any && !numbers_above_zero()) return false;
        if (!any) {
            r.error = on_line("atoms", directive_line, "no atoms");
            return false;
        }
        return true;
    };
    auto too_long = [](std::size_t n) {
        return "Error reading line " + std::to_string(n) + ": it is longer than 65536 characters.";
    };
    auto is_passed_over = [&](std::size_t n) {
        const std::string text = unindented(lines[n - 1]);
        return text.empty() || is_comment(lines[n - 1]) || is_rem(text);
    };
    bool in_other_command = false;
    std::size_t list_16 = 0;
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        if (in_directive && is_passed_over(n)) {
            // A CONT line may follow empty and comment lines; after a REM line it is refused.
            std::size_t next = n, remark = 0;
            for (; next <= lines.size() && is_passed_over(next); ++next)
                if (remark == 0 && !unindented(lines[next - 1]).empty() &&
                    !is_comment(lines[next - 1]))
                    remark = next;
            if (next <= lines.size() && is_cont(unindented(lines[next - 1]))) {
                n = next;
                if (refused) continue; // a CONT line of a refused directive
                if (remark != 0) {
                    // The directive's own fault first.
                    if (!any && !numbers_above_zero()) fault(r.error, false);
                    fault("Error reading line " + std::to_string(next) +
                          ": it is a CONT line after the REM line " + std::to_string(remark) +
                          ", and may continue the remark or the DIST directive before "
                          "it; move the REM line.");
                    continue;
                }
            }
        }
        const std::string text = unindented(lines[n - 1]);
        const std::string no_break_space =
            "Error reading line " + std::to_string(n) +
            ": it holds a no-break space (U+00A0), as a word processor writes one; write a plain "
            "space in its place.";
        const bool has_no_break_space = lines[n - 1].find("\xC2\xA0") != std::string::npos;
        if (in_directive && is_cont(text)) {
            if (refused) continue;
            if (lines[n - 1].size() > 65536)
                fault(too_long(n));
            else if (has_no_break_space)
                fault(no_break_space);
            else if (!take_atoms(text.substr(cont_keyword_at(text)), n))
                fault(r.error);
            continue;
        }
        // A fault at a directive's end leaves the line that ended it to be read.
        if (in_directive && !end_directive()) fault(r.error, false);
        event other;
        other.other = true;
        if (is_command(lines[n - 1])) {
            in_other_command = !is_list_16(lines[n - 1]);
            if (!in_other_command && list_16 != 0) {
                fault("Error reading line " + std::to_string(n) +
                      ": it starts a second LIST 16, after the one on line " +
                      std::to_string(list_16) +
                      ", and in Crystals a LIST 16 replaces the one before; keep the one "
                      "whose restraints are wanted, or join the two into one.");
                continue;
            }
            if (!in_other_command) list_16 = n;
            r.events.push_back(other);
            continue;
        }
        std::size_t keyword = dist_keyword_at(text);
        if (keyword == 0 && !in_other_command && list_16 != 0 && !text.empty() &&
            !is_comment(lines[n - 1]) && !is_comment(text) && !is_directive(text)) {
            const std::string word = text.substr(0, text.find_first_of(" \t"));
            fault("Error reading line " + std::to_string(n) + ": " + shown(word.substr(0, 12)) +
                  (word.size() > 12 ? "..." : "") +
                  " is no directive of LIST 16, and Crystals stops there; correct it, or make "
                  "the line a REM line.");
            continue;
        }
        if (keyword == 0 || in_other_command) {
            r.events.push_back(other);
            continue;
        }
        if (lines[n - 1].size() > 65536) {
            fault(too_long(n));
            continue;
        }
        if (has_no_break_space) {
            fault(no_break_space);
            continue;
        }
        const std::string rest = text.substr(keyword);
        int used = -1;
        bool read_both = numbers_of(rest, distance, tolerance, used);
        // A MEAN or DIFFERENCE restraint is refused as such, whatever its numbers: they are
        // checked at the directive's first word.
        if (!read_both) {
            const std::string after = rest.substr(std::min(rest.find('='), rest.size()));
            fault(!first_word_allowed(first_word_of(after), n) ? r.error
                  : lacks_tolerance(rest)
                      ? on_line("distance and tolerance", n, "the tolerance is missing")
                      : on_line("distance and tolerance", n));
            continue;
        }
        comma_after_tolerance =
            rest.size() > static_cast<std::size_t>(used) + 1 &&
            rest[static_cast<std::size_t>(used)] == ',' &&
            std::isdigit(static_cast<unsigned char>(rest[static_cast<std::size_t>(used) + 1]));
        in_directive = true;
        directive_line = n;
        directive_numbers = rest;
        any = false;
        if (!take_atoms(rest.substr(static_cast<std::size_t>(used)), n)) fault(r.error);
    }
    if (in_directive && !end_directive()) fault(r.error, false);
    return r;
}

/// The reading of `input`, kept for the next call with the same input, as each form's rendering
/// of one input reads it alike.
inline const reading& read(const std::string& input) {
    static std::string last_input;
    static reading last;
    static bool any = false;
    if (!any || input != last_input) {
        last = read_once(input);
        last_input = input;
        any = true;
    }
    return last;
}

/// The GSAS conversion of `input`, with `numbers(e, name, number)` setting the numbers of each
/// restraint's atoms, named `name` in messages, or returning the error that ends it.
template <class Numbers> conversion gsas_numbered(const std::string& input, Numbers numbers) {
    const reading& r = read(input);
    conversion result;
    int previous[2] = {}; // no atom has the number 0
    std::string previous_values;
    std::vector<std::string> faults; // after the first, nothing more is written
    for (const event& e : r.events) {
        if (!e.fault.empty()) faults.push_back(e.fault);
        if (e.other) continue;
        int number[2] = {};
        std::string name[2];
        for (int k = 0; k < 2; ++k) name[k] = shown(e.element[k]) + "(" + shown(e.serial[k]) + ")";
        const std::string fault = numbers(e, name, number);
        if (!fault.empty()) faults.push_back(fault);
        if (!faults.empty()) continue;
        const std::string values = fixed(e.distance) + " " + fixed(e.tolerance);
        if (number[0] != previous[0] || number[1] != previous[1] || values != previous_values) {
            char text[1000];
            std::snprintf(text, sizeof text, "I %f %f %d %d\n", e.distance, e.tolerance, number[0],
                          number[1]);
            result.output += text;
            previous[0] = number[0];
            previous[1] = number[1];
            previous_values = values;
        }
        result.output += "Y\n";
    }
    result.error = r.error.empty() ? reported(faults) : r.error;
    return result;
}

inline conversion gsas(const std::string& input) {
    std::map<int, std::pair<std::string, std::string>> named; // each number's first atom
    bool advised = false; // the advice on shared numbers comes with the first such fault
    return gsas_numbered(
        input, [&](const event& e, const std::string(&name)[2], int(&number)[2]) -> std::string {
            for (int k = 0; k < 2; ++k) {
                errno = 0;
                long long wide = std::strtoll(e.serial[k].c_str(), nullptr, 10);
                const char s = e.serial[k][0];
                const bool starts = std::isdigit(static_cast<unsigned char>(s)) ||
                                    ((s == '+' || s == '-') &&
                                     std::isdigit(static_cast<unsigned char>(e.serial[k][1])));
                if (!starts || std::sscanf(e.serial[k].c_str(), "%d", &number[k]) != 1 ||
                    errno == ERANGE || wide != number[k])
                    return on_line("atom numbers", e.line[k]);
                if (number[k] < 1)
                    return on_line("atom numbers", e.line[k],
                                   name[k] + " has the number " + std::to_string(number[k]) +
                                       ", and GSAS numbers atoms from 1");
            }
            auto advice = [&] {
                if (advised) return std::string();
                advised = true;
                return std::string("; name the GSAS experiment file after gsas, as in gsas "
                                   "phase.EXP, to number the atoms as it does, give each atom a "
                                   "serial of its own across elements, or convert to topas");
            };
            if (number[0] == number[1])
                return on_line("atom numbers", e.line[1],
                               name[0] + " and " + name[1] +
                                   " have the same number, and GSAS names atoms by number" +
                                   advice());
            // A faulty pair claims no number: both are checked before either is claimed.
            for (int k = 0; k < 2; ++k) {
                auto suffix = [](const std::string& serial) {
                    std::size_t i = serial.find_first_not_of("+-");
                    i = serial.find_first_not_of("0123456789", i);
                    return upper(i == std::string::npos ? "" : serial.substr(i));
                };
                auto known = named.find(number[k]);
                if (known == named.end()) {
                    // A new atom's words are held to the end, and so are bounded.
                    for (const auto& [word, what] :
                         {std::pair{e.element[k], "element"}, std::pair{e.serial[k], "serial"}})
                        if (word.size() > 32)
                            return on_line("atom numbers", e.line[k],
                                           std::string("the ") + what + " " +
                                               shown(word.substr(0, 32)) +
                                               "... is longer than 32 characters, which GSAS "
                                               "numbering does not hold; Crystals writes atoms "
                                               "as C(12A)");
                    continue;
                }
                const bool same_element = upper(known->second.first) == upper(e.element[k]);
                if (same_element && suffix(known->second.second) == suffix(e.serial[k])) continue;
                return on_line(
                    "atom numbers", e.line[k],
                    name[k] + " has the number of " + shown(known->second.first) + "(" +
                        shown(known->second.second) + ")" +
                        (same_element ? ", another atom" : ", an atom of another element") +
                        advice());
            }
            for (int k = 0; k < 2; ++k) named.try_emplace(number[k], e.element[k], e.serial[k]);
            return std::string();
        });
}

/// A phase's atoms as an experiment file lists them: each label, as written there, and its
/// number.
using atom_list = std::vector<std::pair<std::string, int>>;

/// `atoms` as the records of phase 1 of a GSAS experiment file, the label in columns 63-70.
inline std::string experiment_file(const atom_list& atoms) {
    std::string text = "     VERSION    6\r\n      DESCR    written for the tests\r\n";
    for (const auto& [label, number] : atoms) {
        char record[81];
        std::snprintf(record, sizeof record, "CRS1  AT%3dAC         %40s%-18s", number, "",
                      label.c_str());
        text += std::string(record) + "\r\n";
    }
    return text;
}

/// The GSAS conversion with each atom numbered by `atoms`, phase 1 of `file`: the element and
/// serial joined, upper-cased and without parentheses, against each label made so alike.
inline conversion gsas_by_list(const std::string& input, const atom_list& atoms,
                               const std::string& file) {
    auto key = [](std::string label) {
        label.erase(
            std::remove_if(label.begin(), label.end(), [](char c) { return c == '(' || c == ')'; }),
            label.end());
        return upper(label);
    };
    return gsas_numbered(
        input, [&](const event& e, const std::string(&name)[2], int(&number)[2]) -> std::string {
            for (int k = 0; k < 2; ++k)
                for (const auto& [label, n] : atoms)
                    if (key(label) == key(e.element[k] + e.serial[k])) number[k] = n;
            if (number[0] == 0 && number[1] == 0)
                return on_line("atom numbers", e.line[1],
                               name[0] + " and " + name[1] + " are not in phase 1 of " + file);
            for (int k = 0; k < 2; ++k)
                if (number[k] == 0)
                    return on_line("atom numbers", e.line[k],
                                   name[k] + " is not in phase 1 of " + file);
            if (number[0] == number[1])
                return on_line("atom numbers", e.line[1],
                               name[0] + " and " + name[1] + " are one atom, number " +
                                   std::to_string(number[0]) + " of phase 1 of " + file);
            return std::string();
        });
}

inline conversion topas(const std::string& input) {
    const reading& r = read(input);
    conversion result;
    long long size = 0, index = 0;
    std::string first, second;
    double distance = 0, tolerance = 0;
    auto write = [&] {
        char name[32];
        std::snprintf(name, sizeof name, "%04lld", index++);
        result.output += "Restraint_N(" + std::to_string(size) + ", \"" + first + "\", \"" +
                         second + "\", rest" + name + ", " + fixed(distance) + ", " +
                         fixed(tolerance) + ")\n";
    };
    std::vector<std::string> faults; // after the first, nothing more is written
    for (const event& e : r.events) {
        if (e.other) {
            if (size > 0 && faults.empty()) write(); // a fault keeps every restraint before it
            size = 0;
            if (!e.fault.empty()) faults.push_back(e.fault);
            continue;
        }
        std::string label_fault;
        for (int k = 0; k < 2 && label_fault.empty(); ++k)
            for (char c : e.element[k] + e.serial[k])
                if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) {
                    label_fault = on_line("atom labels", e.line[k]);
                    break;
                }
        const std::string a = e.element[0] + e.serial[0], b = e.element[1] + e.serial[1];
        if (size > 0 && first == a && second == b && fixed(distance) == fixed(e.distance) &&
            fixed(tolerance) == fixed(e.tolerance)) {
            ++size;
        } else {
            if (size > 0 && faults.empty()) write();
            size = 0;
            if (!label_fault.empty()) {
                faults.push_back(label_fault);
                continue;
            }
            size = 1;
            first = a;
            second = b;
        }
        distance = e.distance;
        tolerance = e.tolerance;
    }
    if (size > 0 && faults.empty()) write();
    result.error = r.error.empty() ? reported(faults) : r.error;
    return result;
}

} // namespace fenu::test::plain
