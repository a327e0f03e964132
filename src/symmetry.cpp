// SPDX-License-Identifier: MIT
// Symmetry operations, and the operator lists of Crystals and GSAS.
#include "symmetry.hpp"

#include "error.hpp"              // cat
#include "scan_rules.hpp"         // c_upper, is_digit, is_c_space
#include "space_group_tables.hpp" // crystals_space_groups, gsas_space_groups

#include <algorithm>  // std::sort, std::transform, std::unique, std::lexicographical_compare
#include <cmath>      // std::lround, std::fabs
#include <cstdlib>    // std::strtod
#include <functional> // std::negate
#include <iterator>   // std::back_inserter
#include <numeric>    // std::gcd

namespace fenu {

namespace {

// Turns symmetry operations between text, a 3 by 3 rotation with a translation, and the numbered
// fields by which Crystals and GSAS name an operation. Translations are whole numbers of twelfths
// of a cell (1/2 is 6, 1/3 is 4, 1/4 is 3), so that operations compare exactly, with no rounding.
// A space group symbol is looked up in a table whose text goes through the same `read_operation`
// as any other operation, which fills a `symmetry_list`. The fields then index that list, so the
// order of its operators and centring vectors must stay the table's. Arithmetic leaves whole cells
// in the translations; `reduced` alone takes them out.
constexpr int twelfths = 12;

// `v` brought into 0 to 11.
int in_one_cell(int v) {
    // `%` keeps the sign of a negative number, hence the second round: -3 gives -3, then 9; 12
    // gives 0.
    return ((v % twelfths) + twelfths) % twelfths;
}

// `text` in upper case, its runs of white space made one space, with none at either end.
std::string normalized_symbol(std::string_view text) {
    std::string symbol;
    for (char c : text) {
        if (is_c_space(c)) {
            // A space is added only after some other character, so white space at the start leaves
            // nothing, and at most one space is left at the end for the last step to remove.
            if (!symbol.empty() && symbol.back() != ' ') symbol += ' ';
            continue;
        }
        symbol += c_upper(c);
    }
    if (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
    return symbol;
}

// Reads a vector of three fractions, "1/2,0,1/2", into twelfths.
bool read_vector(std::string_view text, std::array<int, 3>& vector) {
    operation op;
    std::string why;
    // As the translations of an operation with no rotation: "1/2,0,1/2" reads as terms of
    // shifts alone.
    if (!read_operation(text, op, why)) return false;
    // Only the shifts are taken: a letter in the text would be read and passed over. `vector`
    // keeps its old value when the text can't be read.
    for (int i = 0; i < 3; ++i) vector[i] = op.translation[i];
    return true;
}

// Reads `operators`, the table's ';'-joined list, into `list`.
void read_operators(std::string_view operators, symmetry_list& list) {
    while (!operators.empty()) {
        // Without a further ';' the piece runs to the end of the text. The same limit on
        // `remove_prefix` below then empties the view, which ends the loop; a ';' at the very end
        // adds no entry.
        const std::size_t end = std::min(operators.find(';'), operators.size());
        operation op;
        std::string why;
        (void)read_operation(operators.substr(0, end), op, why); // the tables are well formed
        list.operators.push_back(op);
        operators.remove_prefix(std::min(end + 1, operators.size()));
    }
}

// Appends to the vectors that `list` already holds, and adds none for an empty text. What the
// caller leaves in `list.centring` therefore decides the number that each table vector gets.
void read_centring(std::string_view vectors, symmetry_list& list) {
    while (!vectors.empty()) {
        const std::size_t end = std::min(vectors.find(';'), vectors.size());
        std::array<int, 3> vector = {};
        (void)read_vector(vectors.substr(0, end), vector);
        list.centring.push_back(vector);
        vectors.remove_prefix(std::min(end + 1, vectors.size()));
    }
}

// Reads one term of an operation, as "1/2-X" or "-y+z", into a row of the rotation and a
// translation in twelfths.
bool read_term(std::string_view term, int (&row)[3], int& shift, std::string& why) {
    std::size_t i = 0;
    bool any = false;
    auto skip_spaces = [&] {
        while (i < term.size() && is_c_space(term[i])) ++i;
    };
    skip_spaces();
    while (i < term.size()) {
        int sign = 1;
        // The first part may go without a sign, each later one needs it: "2X" fails here at the X,
        // since the 2 was already a part.
        if (term[i] == '+' || term[i] == '-') {
            sign = term[i] == '-' ? -1 : 1;
            ++i;
            skip_spaces();
        } else if (any) {
            why = "a term that is neither added nor taken away";
            return false;
        }
        if (i == term.size()) {
            why = "a sign with nothing after it";
            return false;
        }
        const char c = c_upper(term[i]);
        if (c == 'X' || c == 'Y' || c == 'Z') {
            row[c - 'X'] += sign;
            ++i;
        } else if (is_digit(c) || c == '.') {
            const std::size_t first = i;
            while (i < term.size() && (is_digit(term[i]) || term[i] == '.')) ++i;
            // strtod needs a terminating null, which a view into a longer text does not have, so
            // the digits are copied.
            const std::string number(term.substr(first, i - first));
            double value = std::strtod(number.c_str(), nullptr);
            skip_spaces();
            if (i < term.size() && term[i] == '/') {
                ++i;
                skip_spaces();
                const std::size_t below = i;
                while (i < term.size() && is_digit(term[i])) ++i;
                const double divisor =
                    std::strtod(std::string(term.substr(below, i - below)).c_str(), nullptr);
                if (i == below || divisor == 0) {
                    why = "a fraction without its divisor";
                    return false;
                }
                value /= divisor;
            }
            const double in_twelfths = value * twelfths;
            const long whole = std::lround(in_twelfths);
            // The tolerance lets rounded decimals through: 0.333 is 3.996 twelfths and becomes 4,
            // while 0.33 is 3.96 and fails, as does 1/8 with 1.5. The limit of 1200 twelfths, a
            // hundred cells, keeps the cast to int in range.
            if (std::fabs(in_twelfths - static_cast<double>(whole)) > 0.01 ||
                std::fabs(in_twelfths) > 1200) {
                why = cat("the shift ", term.substr(first, i - first),
                          " is no whole number of twelfths");
                return false;
            }
            shift += sign * static_cast<int>(whole);
        } else {
            why = std::string("the character ") + term[i] + " in it";
            return false;
        }
        any = true;
        skip_spaces();
    }
    if (!any) why = "an empty term";
    return any;
}

} // namespace

// Translations are compared as they stand: operations a whole cell apart are different here. Bring
// both through `reduced` first where cells should not count.
bool operator==(const operation& a, const operation& b) {
    for (int i = 0; i < 3; ++i) {
        if (a.translation[i] != b.translation[i]) return false;
        for (int j = 0; j < 3; ++j)
            if (a.rotation[i][j] != b.rotation[i][j]) return false;
    }
    return true;
}

bool operator!=(const operation& a, const operation& b) {
    return !(a == b);
}

// Orders by the nine rotation elements, row by row, then by the translation. It agrees with `==`,
// which `group_of` needs for equal operations to be neighbours after sorting.
bool operator<(const operation& a, const operation& b) {
    const int* pa = &a.rotation[0][0];
    const int* pb = &b.rotation[0][0];
    if (!std::equal(pa, pa + 9, pb)) return std::lexicographical_compare(pa, pa + 9, pb, pb + 9);
    return std::lexicographical_compare(a.translation, a.translation + 3, b.translation,
                                        b.translation + 3);
}

// The operation that applies `b` first, then `a`: the rotation is Ra Rb and the translation ta +
// Ra tb. Whole cells are kept: "-X,1/2+Y,-Z" with itself gives the translation 0, 12, 0, one cell
// along Y.
operation product(const operation& a, const operation& b) {
    operation c;
    for (int i = 0; i < 3; ++i) {
        c.translation[i] = a.translation[i];
        for (int j = 0; j < 3; ++j) {
            c.rotation[i][j] = 0;
            for (int k = 0; k < 3; ++k) c.rotation[i][j] += a.rotation[i][k] * b.rotation[k][j];
            c.translation[i] += a.rotation[i][j] * b.translation[j];
        }
    }
    return c;
}

// Solves x' = Rx + t for x: the rotation is inverted, and the translation is minus that inverse
// times t. "-X,1/2+Y,-Z" gives "-X,-1/2+Y,-Z". The determinant must be 1 or -1, or the result is
// not the inverse.
operation inverse(const operation& a) {
    const auto& m = a.rotation;
    const int det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    operation inv;
    // The adjugate over the determinant, 1 or -1 for every rotation of a lattice.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows come from j and columns from i, which makes the transpose that an adjugate
            // needs. Taking the indices in cyclic order gives each cofactor its sign, with no
            // separate factor of -1. Multiplying by the determinant equals dividing by it, as it
            // is 1 or -1.
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            inv.rotation[i][j] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) * det;
        }
    for (int i = 0; i < 3; ++i) {
        inv.translation[i] = 0;
        for (int j = 0; j < 3; ++j) inv.translation[i] -= inv.rotation[i][j] * a.translation[j];
    }
    return inv;
}

// The inversion through the origin applied after `a`: the translation changes sign too, unlike in
// `crystals_operation`, which keeps it.
operation negated(const operation& a) {
    operation n = a;
    for (int i = 0; i < 3; ++i) {
        n.translation[i] = -a.translation[i];
        for (int j = 0; j < 3; ++j) n.rotation[i][j] = -a.rotation[i][j];
    }
    return n;
}

// `by` is in twelfths, so whole cells must be multiplied by 12 first. The sum is not brought back
// into one cell.
operation shifted(const operation& a, const std::array<int, 3>& by) {
    operation s = a;
    for (int i = 0; i < 3; ++i) s.translation[i] += by[i];
    return s;
}

operation reduced(const operation& a) {
    operation r = a;
    std::transform(r.translation, r.translation + 3, r.translation, in_one_cell);
    return r;
}

// On success `cells` is what must be added to `a` to reach `b`: translations of 6 and -6 differ by
// -12, so -1 cell. On failure `cells` may be partly overwritten.
bool same_but_cells(const operation& a, const operation& b, std::array<int, 3>& cells) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (a.rotation[i][j] != b.rotation[i][j]) return false;
        const int difference = b.translation[i] - a.translation[i];
        if (difference % twelfths != 0) return false;
        cells[i] = difference / twelfths;
    }
    return true;
}

// `result` is set only once all three terms have been read, so a failure leaves it as it was, with
// the reason in `why`.
bool read_operation(std::string_view text, operation& result, std::string& why) {
    while (!text.empty() && (is_c_space(text.back()) || text.back() == ';')) text.remove_suffix(1);
    operation op;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = std::min(text.find(','), text.size());
        // True in both wrong cases: no comma after one of the first two terms, or a comma after
        // the third.
        if ((i < 2) == (end == text.size())) {
            why = i < 2 ? "fewer than three terms" : "more than three terms";
            return false;
        }
        int row[3] = {};
        int shift = 0;
        if (!read_term(text.substr(0, end), row, shift, why)) return false;
        for (int j = 0; j < 3; ++j) op.rotation[i][j] = row[j];
        op.translation[i] = shift;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    result = op;
    return true;
}

std::string text_of(const operation& op) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += ',';
        std::string term;
        // The shift in lowest terms: 1/4, -1/4, 9/4, 1.
        const int shift = op.translation[i];
        if (shift != 0) {
            // gcd is positive whatever the sign of the shift, so the sign stays with the
            // numerator: 27 gives 27/3 over 12/3, "9/4", and -3 gives "-1/4".
            const int common = std::gcd(shift, twelfths);
            const int divisor = twelfths / common;
            term = std::to_string(shift / common) +
                   (divisor != 1 ? "/" + std::to_string(divisor) : "");
        }
        for (int j = 0; j < 3; ++j) {
            const int c = op.rotation[i][j];
            if (c == 0) continue;
            // A plus is written only between parts: "X" alone, but "1/2+X". A row with neither
            // shift nor letters becomes "0" below.
            term += c < 0 ? "-" : term.empty() ? "" : "+";
            if (c != 1 && c != -1) term += std::to_string(c < 0 ? -c : c);
            term += static_cast<char>('X' + j);
        }
        text += term.empty() ? "0" : term;
    }
    return text;
}

// Each operator, with its inverse through the origin in a centric group, is joined to every
// centring vector: 4 operators, centric, with 2 vectors make 16 entries before duplicates go.
// Reducing, sorting and removing duplicates make the result independent of the list's order, so
// that two lists can be compared. A list without any centring vector, even 0,0,0, gives an empty
// group.
std::vector<operation> group_of(const symmetry_list& list) {
    std::vector<operation> group;
    for (const operation& op : list.operators)
        for (int sign : {1, -1}) {
            if (sign < 0 && !list.centric) continue;
            const operation signed_op = sign < 0 ? negated(op) : op;
            std::transform(list.centring.begin(), list.centring.end(), std::back_inserter(group),
                           [&](const auto& vector) { return reduced(shifted(signed_op, vector)); });
        }
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    return group;
}

// `symmetry` and `lattice` count from 1, and a negative `symmetry` asks for the inverted rotation.
// The caller must keep both within the list and `symmetry` off 0, since they are used as indices
// directly. For "-X,1/2+Y,1/2-Z" as operator 2, -2 gives "X,1/2-Y,1/2+Z".
operation crystals_operation(const symmetry_list& list, int symmetry, int lattice,
                             const std::array<int, 3>& cells) {
    operation op =
        list.operators[static_cast<std::size_t>(symmetry < 0 ? -symmetry : symmetry) - 1];
    // R(-x) + t: the rotation inverted, the translation kept.
    if (symmetry < 0)
        for (auto& row : op.rotation) std::transform(row, row + 3, row, std::negate<>());
    op = shifted(op, list.centring[static_cast<std::size_t>(lattice) - 1]);
    return shifted(op, {cells[0] * twelfths, cells[1] * twelfths, cells[2] * twelfths});
}

// The first match wins, trying operators in list order, each as listed before its inverse, then
// the centring vectors. `op` need not be reduced, as whole cells go into `cells`: with "X,Y,Z"
// first in a centric list and 0,0,0 as first vector, "1-X,-Y,-Z" gives symmetry -1, lattice 0,
// cells 1, 0, 0. `fields` is left alone when nothing matches.
bool gsas_fields_of(const symmetry_list& list, const operation& op, gsas_fields& fields) {
    for (std::size_t n = 0; n < list.operators.size(); ++n)
        for (int sign : {1, -1}) {
            if (sign < 0 && !list.centric) continue;
            const operation signed_op = sign < 0 ? negated(list.operators[n]) : list.operators[n];
            for (std::size_t c = 0; c < list.centring.size(); ++c) {
                std::array<int, 3> cells = {};
                if (!same_but_cells(shifted(signed_op, list.centring[c]), op, cells)) continue;
                // Counted from 1 so that the sign can mark the inverse, which 0 could not carry;
                // `lattice` counts from 0, unlike in `crystals_operation`.
                fields.symmetry = sign * static_cast<int>(n + 1);
                fields.lattice = static_cast<int>(c);
                fields.cells = cells;
                return true;
            }
        }
    return false;
}

// Undoes `gsas_fields_of`. Fields that the list has no entry for, or an inverse in a group that is
// not centric, give false and leave `op` as it was.
bool gsas_operation(const symmetry_list& list, const gsas_fields& fields, operation& op) {
    const int n = fields.symmetry < 0 ? -fields.symmetry : fields.symmetry;
    if (n < 1 || static_cast<std::size_t>(n) > list.operators.size() ||
        (fields.symmetry < 0 && !list.centric) || fields.lattice < 0 ||
        static_cast<std::size_t>(fields.lattice) >= list.centring.size())
        return false;
    const operation& listed = list.operators[static_cast<std::size_t>(n) - 1];
    op = shifted(
        shifted(fields.symmetry < 0 ? negated(listed) : listed,
                list.centring[static_cast<std::size_t>(fields.lattice)]),
        {fields.cells[0] * twelfths, fields.cells[1] * twelfths, fields.cells[2] * twelfths});
    return true;
}

bool crystals_space_group_list(std::string_view symbol, char axis, symmetry_list& list) {
    const std::string wanted = normalized_symbol(symbol);
    for (std::size_t i = 0; i < crystals_space_group_count; ++i) {
        const crystals_space_group& group = crystals_space_groups[i];
        if (normalized_symbol(group.symbol) != wanted) continue;
        // An entry with a unique axis of its own is taken only for that `axis`; one marked '-'
        // fits whatever axis is passed.
        if (group.axis != '-' && group.axis != axis) continue;
        // `list` is emptied only after a match, so a failed search leaves it as it was. `symbol`
        // must not view the name in `list`, which is lost here before it is copied.
        list = {};
        list.name = std::string(symbol);
        list.centric = group.centric;
        // The table names every vector, 0,0,0 included, so whatever a fresh list starts with must
        // go, or the numbers of L would shift.
        list.centring.clear();
        read_centring(group.centring, list);
        read_operators(group.operators, list);
        return true;
    }
    return false;
}

bool gsas_space_group_list(std::string_view symbol, symmetry_list& list) {
    // GSAS reads a lattice letter and at most three axes' parts, and passes over what follows.
    std::string wanted = normalized_symbol(symbol);
    std::size_t end = 0;
    // Looks for the fourth space; an `end` of 0 means that the search has not begun, as the
    // normalized symbol never starts with a space. "P 21 21 21 X" finds it at 10 and is cut to "P
    // 21 21 21"; with fewer spaces the search gives npos and the symbol stays whole.
    for (int word = 0; word < 4 && end != std::string::npos; ++word)
        end = wanted.find(' ', end == 0 ? 0 : end + 1);
    if (end != std::string::npos) wanted.resize(end);
    for (std::size_t i = 0; i < gsas_space_group_count; ++i) {
        const gsas_space_group& group = gsas_space_groups[i];
        if (normalized_symbol(group.symbol) != wanted) continue;
        list = {};
        list.name = std::string(symbol);
        list.centric = group.centric;
        // Unlike for Crystals, the vectors a fresh list starts with are kept: the table's follow
        // them, and its empty text for P adds none.
        read_centring(group.centring, list);
        read_operators(group.operators, list);
        return true;
    }
    return false;
}

} // namespace fenu
