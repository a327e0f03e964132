// SPDX-License-Identifier: MIT
// The symmetry of a Crystals input, from its LIST 1, LIST 2 and SPACEGROUP commands.
#include "crystals_symmetry.hpp"

#include "error.hpp"      // cat, shown
#include "scan_rules.hpp" // c_upper, is_c_letter, is_c_space, is_digit, trimmed

#include <algorithm> // std::binary_search, std::find
#include <cmath>     // std::cos, std::fabs
#include <cstddef>   // std::size_t
#include <cstdlib>   // std::strtod

namespace fenu {

namespace {

// True when `word` is `name` (in upper case) or a beginning of it, in any letter case.
bool abbreviates(std::string_view word, std::string_view name) {
    // An empty word would otherwise match every name, since the loop below would find nothing to
    // refuse.
    if (word.empty() || word.size() > name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (c_upper(word[i]) != name[i]) return false;
    return true;
}

// The leading letters of `text`.
std::string_view letters(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_c_letter(text[n])) ++n;
    return text.substr(0, n);
}

// The place in `names` of the first name that `word` abbreviates, or -1.
template <std::size_t N> int named(std::string_view word, const std::string_view (&names)[N]) {
    // The order of the table settles an ambiguous abbreviation, so reordering one changes what
    // input means: among LIST 2's directives "S" is SYMMETRY and "SP" is SPACEGROUP, "C" is CELL
    // and "CL" is CLASS.
    for (std::size_t i = 0; i < N; ++i)
        if (abbreviates(word, names[i])) return static_cast<int>(i);
    return -1;
}

// A parameter of a directive, as Crystals writes them: "NSYM= 2", "LATTICE = B", or a value in
// its place, "2".
struct parameter {
    std::string_view keyword; // empty for a value in its place
    std::string_view value;
};

// The parameters of `text`, what follows a directive's word: words between blanks and commas,
// a word followed by "=" the keyword of the word after it.
std::vector<parameter> parameters_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_c_space(text[i]) || text[i] == ',') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // An equals sign is a word by itself even without blanks around it, so "NSYM=2" and "NSYM
        // = 2" both split into NSYM, = and 2.
        if (text[i] != '=')
            while (end < text.size() && !is_c_space(text[end]) && text[end] != ',' &&
                   text[end] != '=')
                ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    std::vector<parameter> parameters;
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (w + 1 < words.size() && words[w + 1] == "=") {
            // A keyword with nothing after its equals sign gets an empty value, which values_of
            // reports. The step of 2 here and the loop's own ++w pass over keyword, sign and value
            // together.
            parameters.push_back({words[w], w + 2 < words.size() ? words[w + 2] : ""});
            w += 2;
        } else {
            parameters.push_back({"", words[w]});
        }
    }
    return parameters;
}

// The values of `text`'s parameters, in the order of `names`, as Crystals assigns them: a value
// in its place to the parameter after the one before it. False, with `why`, for a keyword that
// names none or a value past the last.
template <std::size_t N>
bool values_of(std::string_view text, const std::string_view (&names)[N],
               std::string_view (&values)[N], std::string& why) {
    // The place that the next bare value fills. A keyword moves it, and each value then advances
    // it: for a CELL, "LATTICE=B NO" sets LATTICE and then CENTRIC, while "2 CENTRIC=NO" leaves
    // LATTICE empty.
    std::size_t next = 0;
    for (const parameter& p : parameters_of(text)) {
        if (!p.keyword.empty()) {
            const int i = named(p.keyword, names);
            if (i < 0) {
                why = cat(shown(p.keyword), " is no parameter of the directive");
                return false;
            }
            next = static_cast<std::size_t>(i);
        }
        // Reached by a bare value after the last parameter was filled, as next is then N; a
        // keyword brings next back into range.
        if (next >= N) {
            why = cat("the value ", shown(p.value), " is one too many");
            return false;
        }
        if (p.value.empty()) {
            why = cat(names[next], " has no value");
            return false;
        }
        // The values are views into `text`, so they must not outlive the line. A parameter given
        // twice keeps its last value, and one not given stays empty, which the callers take as
        // "not given".
        values[next++] = p.value;
    }
    return true;
}

// Keeps `why`, a fault of line `line_number`, as the command's first.
void note(symmetry_reader& reader, std::int64_t line_number, std::string_view why) {
    // Later faults are dropped, so the order in which checks run decides which message the user
    // sees. The full stop is added here; callers pass `why` without one.
    if (reader.fault.empty())
        reader.fault = cat("Error reading line ", line_number, ": ", why, ".");
}

// The centring vectors of Crystals' lattice `letter`, in twelfths, in the order of L.
std::vector<std::array<int, 3>> crystals_centring(char letter) {
    // In twelfths, 6 is a half, 4 a third and 8 two thirds, so R's second vector is (1/3, 2/3,
    // 2/3). The order of the vectors matters because an atom's L counts along it. P has no case of
    // its own and takes the default, the zero vector alone.
    switch (letter) {
    case 'I':
        return {{0, 0, 0}, {6, 6, 6}};
    case 'F':
        return {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}};
    case 'A':
        return {{0, 0, 0}, {0, 6, 6}};
    case 'B':
        return {{0, 0, 0}, {6, 0, 6}};
    case 'C':
        return {{0, 0, 0}, {6, 6, 0}};
    case 'R':
        return {{0, 0, 0}, {4, 8, 8}, {8, 4, 4}};
    default:
        return {{0, 0, 0}};
    }
}

// The determinant of `op`'s rotation.
int determinant(const operation& op) {
    const auto& m = op.rotation;
    // Expanded along the first row, in integers, so the comparison with 1 and -1 in end_list_2 is
    // exact.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void read_list_1_line(symmetry_reader& reader, std::string_view text) {
    static constexpr std::string_view directives[] = {"REAL"};
    const std::string_view word = letters(text);
    // Other directives of LIST 1 are passed over without a fault, since only the angles are wanted
    // from it.
    if (named(word, directives) != 0) return;
    static constexpr std::string_view names[] = {"A", "B", "C", "ALPHA", "BETA", "GAMMA"};
    std::string_view values[6];
    std::string why;
    // `why` is dropped on purpose here: a REAL line that cannot be split leaves the angles as they
    // were and notes no fault.
    if (!values_of(text.substr(word.size()), names, values, why)) return;
    for (int i = 0; i < 3; ++i) {
        // The angles follow the three lengths: "REAL 10 12 14 90 100 90" puts 90, 100 and 90 in
        // places 3 to 5. The copy gives strtod the terminating NUL that a view lacks.
        const std::string value(values[3 + i]);
        if (value.empty()) continue;
        char* end = nullptr;
        const double angle = std::strtod(value.c_str(), &end);
        // Taken only when strtod used the whole value; otherwise this angle keeps its earlier
        // value, 90 when no LIST 1 has set it.
        if (end != value.c_str() && *end == '\0') reader.angles[i] = angle;
    }
}

void read_cell(symmetry_reader& reader, std::string_view text, std::int64_t line_number) {
    static constexpr std::string_view names[] = {"NSYMMETRIES", "LATTICE", "CENTRIC"};
    std::string_view values[3];
    std::string why;
    // Set before the parameters are read, so that it records the presence of a CELL line even when
    // that line is faulty.
    reader.cell_read = true;
    if (!values_of(text, names, values, why)) return note(reader, line_number, why);
    if (!values[0].empty()) {
        int n = 0;
        for (char c : values[0]) {
            // Any character that is no digit makes n negative and ends the loop, and so does
            // passing 999, which keeps a long run of digits from overflowing int. "12x" ends at -1
            // and "1000" at 1000; both are refused below, as is 0.
            n = is_digit(c) ? n * 10 + (c - '0') : -1;
            if (n < 0 || n > 999) break;
        }
        if (n <= 0 || n > 999)
            return note(reader, line_number, cat("NSYMMETRIES ", shown(values[0]), " is no count"));
        reader.symmetries = n;
    }
    if (!values[1].empty()) {
        // Stored in upper case, because crystals_centring compares only upper-case letters and
        // would treat any other as P. A CELL without LATTICE leaves the reader's default, P.
        const char letter = c_upper(values[1][0]);
        if (values[1].size() != 1 ||
            std::string_view("PIRFABC").find(letter) == std::string_view::npos)
            return note(reader, line_number,
                        cat("LATTICE ", shown(values[1]), " is none of P, I, R, F, A, B and C"));
        reader.lattice = letter;
    }
    if (!values[2].empty()) {
        static constexpr std::string_view answers[] = {"NO", "YES"};
        // The index in `answers` is the answer, NO being 0 and YES 1, and abbreviations such as
        // "Y" count. A CELL without CENTRIC leaves the list centric.
        const int answer = named(values[2], answers);
        if (answer < 0)
            return note(reader, line_number,
                        cat("CENTRIC ", shown(values[2]), " is neither YES nor NO"));
        reader.centric = answer == 1;
    }
}

void read_list_2_line(symmetry_reader& reader, std::string_view text, std::int64_t line_number) {
    static constexpr std::string_view directives[] = {"CELL", "SYMMETRY", "SPACEGROUP", "CLASS"};
    const std::string_view word = letters(text);
    const std::string_view rest = text.substr(word.size());
    switch (named(word, directives)) {
    case 0:
        return read_cell(reader, rest, line_number);
    case 1: {
        operation op;
        std::string why;
        if (!read_operation(rest, op, why))
            return note(reader, line_number,
                        cat("the operator ", shown(trimmed(rest)), " cannot be read: ", why));
        // `operators` and `operator_lines` grow together, one entry each per operator read, so
        // that the same index finds an operator and its line in the messages of end_list_2.
        reader.operators.push_back(op);
        reader.operator_lines.push_back(line_number);
        return;
    }
    case 2:
        // Only a name for messages: the operators of a LIST 2 come from its SYMMETRY lines, not
        // from this symbol.
        reader.space_group = std::string(trimmed(rest));
        return;
    // CLASS is a known directive with nothing for the operator list, so it is accepted and its
    // text ignored.
    case 3:
        return;
    default:
        note(reader, line_number,
             cat(shown(word.empty() ? text.substr(0, 1) : word), " is no directive of LIST 2"));
    }
}

void read_space_group_line(symmetry_reader& reader, std::string_view text,
                           std::int64_t line_number) {
    static constexpr std::string_view directives[] = {"SYMBOL", "AXIS"};
    const std::string_view word = letters(text);
    std::string_view rest = text.substr(word.size());
    switch (named(word, directives)) {
    case 0: {
        // The symbol's text, or that of its EXPRESSION= parameter.
        rest = trimmed(rest);
        // The word counts as the keyword only when an equals sign follows it; without one, `rest`
        // stays whole and is the symbol itself. "EXPR = P 21/c" and "P 21/c" both give "P 21/c".
        if (letters(rest).size() >= 1 && abbreviates(letters(rest), "EXPRESSION")) {
            const std::string_view after = trimmed(rest.substr(letters(rest).size()));
            if (!after.empty() && after[0] == '=') rest = trimmed(after.substr(1));
        }
        reader.symbol = std::string(rest);
        return;
    }
    case 1: {
        static constexpr std::string_view names[] = {"UNIQUE"};
        std::string_view values[1];
        std::string why;
        if (!values_of(rest, names, values, why)) return note(reader, line_number, why);
        static constexpr std::string_view axes[] = {"A", "B", "C", "GENERATE"};
        // AXIS without a value means the same as GENERATE, place 3 in `axes`.
        const int axis = values[0].empty() ? 3 : named(values[0], axes);
        if (axis < 0)
            return note(reader, line_number,
                        cat("UNIQUE ", shown(values[0]), " is none of A, B, C and GENERATE"));
        // A NUL stands for no axis chosen, and end_space_group then works one out from the cell
        // angles.
        reader.axis = axis < 3 ? "abc"[axis] : '\0';
        return;
    }
    default:
        note(reader, line_number,
             cat(shown(word.empty() ? text.substr(0, 1) : word), " is no directive of SPACEGROUP"));
    }
}

// The unique axis of a short monoclinic symbol, as Crystals takes it without AXIS UNIQUE=: the
// last of a, b and c whose angle is not a right one, else b.
char unique_axis(const double (&angles)[3]) {
    char axis = 'b';
    constexpr double degree = 3.14159265358979323846 / 180;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(std::cos(angles[i] * degree)) > 0.003) axis = "abc"[i];
    return axis;
}

// The text of a LIST 2's operator `i`, and its line, for a message.
std::string operator_named(const symmetry_reader& reader, std::size_t i) {
    return cat("the SYMMETRY ", text_of(reader.operators[i]), " of line ",
               reader.operator_lines[i]);
}

// Checks the LIST 2 read, and makes it the list in force.
void end_list_2(symmetry_reader& reader) {
    crystals_symmetry& symmetry = reader.symmetry;
    // The list is filled in before any check, so it is present even when a fault is kept; whoever
    // uses it must look at `fault` first.
    symmetry.source = cat("the LIST 2 of line ", reader.command_line);
    symmetry.list.name = reader.space_group.empty() ? symmetry.source : reader.space_group;
    symmetry.list.operators = reader.operators;
    symmetry.list.centric = reader.centric;
    symmetry.list.centring = crystals_centring(reader.lattice);
    // A fault from reading a line ends the checks here, since a skipped operator or a bad CELL
    // would make the count and group tests below misleading.
    if (!reader.fault.empty()) return;
    const std::int64_t at = reader.command_line;
    // This test must come before the next one, which converts `symmetries` to an unsigned type:
    // its -1 for "not given" would become a huge count.
    if (!reader.cell_read || reader.symmetries < 0)
        return note(reader, at, "the LIST 2 has no CELL directive with its NSYMMETRIES");
    if (static_cast<std::size_t>(reader.symmetries) != reader.operators.size())
        return note(reader, at,
                    cat("the LIST 2 gives NSYMMETRIES=", reader.symmetries, " and has ",
                        reader.operators.size(), " SYMMETRY lines"));
    bool identity = false;
    for (std::size_t i = 0; i < reader.operators.size(); ++i) {
        const int det = determinant(reader.operators[i]);
        // A rotation that maps a lattice onto itself keeps the cell's volume, so its determinant
        // is 1 or -1. An operator such as X,X,Z has determinant 0 and is refused.
        if (det != 1 && det != -1)
            return note(
                reader, reader.operator_lines[i],
                cat("the operator ", text_of(reader.operators[i]), " is no symmetry of a lattice"));
        // Compared after reduction, so that an identity written with whole-cell shifts is meant to
        // count too; a default operation stands for X,Y,Z.
        identity |= reduced(reader.operators[i]) == operation{};
    }
    if (!identity)
        return note(reader, at, "the LIST 2 has no SYMMETRY X,Y,Z, which Crystals needs");
    // Each operator, with the centre and the centring, makes operations that no other may make.
    symmetry_list one;
    one.centric = reader.centric;
    one.centring = symmetry.list.centring;
    std::vector<operation> group;
    std::vector<std::size_t> origin; // the operator that made each operation
    for (std::size_t i = 0; i < reader.operators.size(); ++i) {
        // Expanding one operator at a time, rather than the whole list at once, shows which line
        // made each operation and which two lines collide.
        one.operators = {reader.operators[i]};
        for (const operation& op : group_of(one)) {
            const auto found = std::find(group.begin(), group.end(), op);
            if (found != group.end())
                return note(
                    reader, reader.operator_lines[i],
                    cat(operator_named(reader, i), " is ",
                        operator_named(reader,
                                       origin[static_cast<std::size_t>(found - group.begin())]),
                        reader.centric || reader.lattice != 'P'
                            ? " with the centre or the centring of the list"
                            : " but for whole cells"));
            // `group` and `origin` are parallel: origin[k] is the index of the operator that made
            // group[k]. Both must be extended together and neither may be reordered.
            group.push_back(op);
            origin.push_back(i);
        }
    }
    // The binary search needs sorted order, but sorting `group` itself would break its pairing
    // with `origin`, so a copy is sorted.
    std::vector<operation> sorted = group;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < group.size(); ++i)
        for (std::size_t j = 0; j < group.size(); ++j) {
            // Every ordered pair is tried, as products of operations need not commute. The product
            // is reduced before the search, because a shift by whole cells would otherwise hide a
            // match.
            const operation p = reduced(product(group[i], group[j]));
            if (!std::binary_search(sorted.begin(), sorted.end(), p))
                return note(reader, at,
                            cat("the LIST 2 is no group: the product of ",
                                operator_named(reader, origin[i]), " and ",
                                operator_named(reader, origin[j]),
                                ", with the centre or "
                                "the centring of the list where they take it, is ",
                                text_of(p), ", none of its operations"));
        }
}

void end_space_group(symmetry_reader& reader) {
    crystals_symmetry& symmetry = reader.symmetry;
    symmetry.source = cat("the SPACEGROUP ", reader.symbol, " of line ", reader.command_line);
    // `source` is already set at this point, so messages can name the command even when its lines
    // had a fault.
    if (!reader.fault.empty()) return;
    if (reader.symbol.empty())
        return note(reader, reader.command_line, "the SPACEGROUP has no SYMBOL directive");
    // An axis given by AXIS wins over the angles. These come from the last LIST 1 read before this
    // command, or are 90 each, which gives b.
    const char axis = reader.axis != '\0' ? reader.axis : unique_axis(reader.angles);
    if (crystals_space_group_list(reader.symbol, axis, symmetry.list))
        symmetry.list.name = symmetry.source;
    else
        note(reader, reader.command_line,
             cat("the space group symbol ", shown(reader.symbol),
                 " is none that fenu knows Crystals' operators of; give the structure's LIST 2 in "
                 "place of its SPACEGROUP"));
}

// True when `command`, what follows the backslash, names LIST `number`.
bool is_list(std::string_view command, char number) {
    if (!abbreviates(letters(command), "LIST") || letters(command).size() != 4) return false;
    const std::string_view rest = trimmed(command.substr(4));
    // The number must stand alone: for "LIST 12", `rest` is "12", whose second character is no
    // blank, so it is not taken for LIST 1.
    return rest.size() != command.size() - 4 && !rest.empty() && rest[0] == number &&
           (rest.size() == 1 || is_c_space(rest[1]));
}

} // namespace

bool start_symmetry_command(symmetry_reader& reader, std::string_view line,
                            std::int64_t line_number) {
    // Comes first because the reset below wipes the operators, symbol and fault that the previous
    // command gathered; ending it turns them into the list in force. `line` must hold at least its
    // backslash, which the next step cuts off.
    end_symmetry_command(reader);
    const std::string_view command = line.substr(1);
    symmetry_reader::command in = symmetry_reader::command::none;
    if (is_list(command, '1'))
        in = symmetry_reader::command::list_1;
    else if (is_list(command, '2'))
        in = symmetry_reader::command::list_2;
    else if (letters(command).size() >= 5 && abbreviates(letters(command), "SPACEGROUP"))
        in = symmetry_reader::command::space_group;
    // The reader is left with no command active, so read_symmetry_line ignores the lines of the
    // other command.
    if (in == symmetry_reader::command::none) return false;
    // Only the cell angles and the last whole list outlive a command. They are set aside while the
    // assignment of a fresh reader returns everything else to its defaults, so no operator or
    // fault leaks from one command into the next.
    const double angles[3] = {reader.angles[0], reader.angles[1], reader.angles[2]};
    crystals_symmetry symmetry = std::move(reader.symmetry);
    reader = symmetry_reader{};
    std::copy(angles, angles + 3, reader.angles);
    reader.symmetry = std::move(symmetry);
    reader.in = in;
    reader.command_line = line_number;
    return true;
}

void read_symmetry_line(symmetry_reader& reader, std::string_view line, std::int64_t line_number) {
    // After END the command is still current until it is ended, but its further lines are ignored.
    if (reader.in == symmetry_reader::command::none || reader.ended) return;
    const std::string_view text = without_leading_blanks(line);
    // Empty lines, comments and remarks.
    if (text.empty() ||
        ((line[0] == '\\' || line[0] == '#') && (line.size() == 1 || is_c_blank(line[1]))))
        return;
    const std::string_view word = letters(text);
    static constexpr std::string_view common[] = {"END", "REM"};
    // As both names have three letters, the length test demands the full word. Shorter words go on
    // to the directives, so that "R" in a LIST 1 still means REAL.
    const int kind = word.size() >= 3 ? named(word, common) : -1;
    if (kind == 0) {
        reader.ended = true;
        return;
    }
    if (kind == 1) return;
    switch (reader.in) {
    case symmetry_reader::command::list_1:
        return read_list_1_line(reader, text);
    case symmetry_reader::command::list_2:
        return read_list_2_line(reader, text, line_number);
    case symmetry_reader::command::space_group:
        return read_space_group_line(reader, text, line_number);
    case symmetry_reader::command::none:
        return;
    }
}

void end_symmetry_command(symmetry_reader& reader) {
    // Clearing `in` before the work makes a second call return at once, so a caller may end a
    // command that is already ended without replacing its result.
    const symmetry_reader::command in = reader.in;
    reader.in = symmetry_reader::command::none;
    if (in != symmetry_reader::command::list_2 && in != symmetry_reader::command::space_group)
        return;
    // The previous list is given up even if the new one proves faulty: the new command is then in
    // force with its fault, and the older operators do not come back. Ending a LIST 1 returns
    // above and leaves the list alone.
    reader.symmetry = crystals_symmetry{};
    reader.symmetry.given = true;
    reader.symmetry.line = reader.command_line;
    if (in == symmetry_reader::command::list_2)
        end_list_2(reader);
    else
        end_space_group(reader);
    // Copied last, since the two end functions may note a fault of their own; an empty text marks
    // the list as usable.
    reader.symmetry.fault = reader.fault;
}

} // namespace fenu
