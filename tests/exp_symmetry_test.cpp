// SPDX-License-Identifier: MIT
// Tests of the exp form's restraints across symmetry elements.
#include "error.hpp"
#include "exp_output.hpp"
#include "gsas_experiment.hpp"
#include "space_group_files.hpp"
#include "symmetry.hpp"

#include <gtest/gtest.h>

#include <array>   // std::array
#include <cmath>   // std::cos, std::sqrt
#include <cstdio>  // std::snprintf
#include <cstdlib> // std::abs
#include <sstream> // std::istringstream, std::ostringstream
#include <string>  // std::string, std::stod, std::stoi
#include <vector>  // std::vector

namespace fenu {
namespace {

using records = std::vector<std::string>;

// A phase's records as GSAS keeps them, with one histogram before the restraints'.
std::string experiment_file(const records& phase) {
    // The one histogram that NHST counts here makes the restraints' histogram the second, which is
    // why the expected records begin with HST  2. The literals may stop short of the full record
    // width because the loop below pads them.
    records all = {"     VERSION    6", " EXPR  HTYP1  PNC", " EXPR  NHST     1",
                   " EXPR NPHAS     1    0    0    0    0    0    0    0    0"};
    // NATOM has to agree with the atom records passed in, so it is counted from them and not given
    // by the caller.
    int atoms = 0;
    // The comparison adds 1 for a match and 0 otherwise. Eight characters are enough to tell CRS1
    // AT from the CRS1  ABC and CRS1  ANGLES records of the same phase.
    for (const std::string& record : phase) atoms += record.compare(0, 8, "CRS1  AT") == 0;
    // The key fills 12 columns and the count is right-aligned in the next five, so five atoms give
    // four blanks and a 5. The subtraction is unsigned and needs a count of at most five digits.
    all.push_back("CRS1   NATOM" + std::string(5 - std::to_string(atoms).size(), ' ') +
                  std::to_string(atoms));
    all.insert(all.end(), phase.begin(), phase.end());
    std::string text;
    // Taken by value, because the padding changes the record.
    for (std::string record : all) {
        // Records have fixed columns, so the short literals are filled with blanks to 80
        // characters. A literal longer than that would be cut without notice.
        record.resize(80, ' ');
        // With its CR and LF a record takes 82 bytes. The input copy thus ends its lines
        // differently from the copy that is written, which is fed back in when a conversion is
        // repeated.
        text += record + "\r\n";
    }
    return text;
}

// What one conversion gives to compare. The two members are filled independently, so a test of a
// refusal can check both the message and that no bond record came out.
struct result {
    records restraints; // the restraint histogram's bond records, without their padding
    // Empty when the conversion threw nothing, else the whole text of the error, which may run
    // over several lines.
    std::string error;
};

// The copy of the experiment file `text` that converting `input` writes, its line ends LF.
std::string copy_of(const std::string& input, const std::string& text, std::string& failure) {
    // `failure` is assigned only when an error is caught and is never cleared, so a caller that
    // reuses one string across calls still sees an earlier message.
    std::istringstream file(text);
    std::ostringstream out;
    try {
        // The experiment is read before the restraints, so an error in it leaves the output empty
        // and `input` unread.
        const gsas_experiment experiment = read_gsas_experiment(file, "TEST.EXP", 0, "exp", true);
        std::istringstream in(input);
        output_exp_constraints(in, out, experiment);
    } catch (const error& e) {
        // Only the project's own error type is turned into text. An exception of another type
        // passes through to the test framework and fails the test.
        failure = e.what();
    }
    // Returned after a failure as well: whatever was written before the throw is in it, which lets
    // the tests of refusals see that no bond record was.
    return out.str();
}

result convert(const std::string& input, const records& phase) {
    result r;
    // The one call yields both halves of the result: the copy as its return value and the message
    // through the reference to r.error.
    std::istringstream copy(copy_of(input, experiment_file(phase), r.error));
    for (std::string line; std::getline(copy, line);) {
        // Strips the padding and any CR. For a line of blanks find_last_not_of gives npos, and
        // npos + 1 wraps to 0, so the line becomes empty.
        line = line.substr(0, line.find_last_not_of(" \r\n") + 1);
        // The order of the two tests matters: an empty line fails the first, and the second, which
        // would throw std::out_of_range on it, is not evaluated. The histogram number between the
        // two keys is not checked.
        if (line.compare(0, 4, "HST ") == 0 && line.compare(6, 2, "BD") == 0)
            r.restraints.push_back(line);
    }
    return r;
}

// Real structures and others of the groups that matter, each with restraints through
// operators, centring and cells whose targets are the model's distances by Crystals' rule,
// R(sign(S) x) + t + c_L + T. The records are those that EXPEDT listed at those distances.
struct structure {
    // Used to look up GSAS's operators in gsas_distance's check and to name the structure in a
    // failure. It has to agree with the CRS1  SG SYM record in `phase`.
    std::string symbol; // GSAS's
    records phase;      // the phase's cell, atoms and space group
    // The Crystals text to convert. It gives the symmetry first, as a SPACEGROUP or, for P 61 2 2,
    // as a LIST 2 with its operators in an order unlike GSAS's: the seventh there is GSAS's number
    // 11.
    std::string input;
    // One record for each DIST, in the order of the input. The number in the key goes on from 9 to
    // A, so the tenth bond is BD000A.
    records expected;
};

// The order counts: later tests take P n m a as element 0 and P 31 2 1 as element 1. A record has
// one operation, on the second atom, so one on the first must be undone. For PB(1,2,1,1,0,0) TO
// O(5,-2,1,1,0,1), lead is at 3/2-X,1/2+Y,1/2+Z and oxygen at 3/2+X,1/2-Y,3/2-Z. Taking lead back
// to X,Y,Z takes oxygen to -X,-Y,1-Z, which is operator -1 with cells 0,0,1.
const structure structures[] = {
    {"P n m a",
     {"CRS1  ABC     8.472792  5.393243  6.953462    Y    0",
      "CRS1  ANGLES   90.0000   90.0000   90.0000",
      "CRS1  AT  1A  PB        0.187433  0.250000  0.167074  1.000000PB1        1 000",
      "CRS1  AT  2A  S         0.066682  0.250000  0.684283  1.000000S2         1 000",
      "CRS1  AT  3A  O        -0.092399  0.250000  0.595187  1.000000O3         1 000",
      "CRS1  AT  4A  O         0.193982  0.250000  0.543155  1.000000O4         1 000",
      "CRS1  AT  5A  O         0.081047  0.026986  0.808873  1.000000O5         1 000",
      "CRS1  SG SYM  P n m a"},
     "\\SPACEGROUP\n"
     "SYMBOL P n m a\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 2.7266,0.01 = PB(1) TO O(5,-3,1,0,0,1)\n"
     "DIST 2.6555,0.01 = PB(1) TO O(5,2,1,0,0,-1)\n"
     "DIST 4.4291,0.01 = PB(1) TO O(4,-2,1,-1,0,0)\n"
     "DIST 4.3926,0.01 = PB(1) TO O(3,4,1,0,0,-1)\n"
     "DIST 2.6087,0.01 = PB(1) TO O(3,-4,1,0,0,0)\n"
     "DIST 1.4873,0.01 = S(2) TO O(5,3,1,0,0,0)\n"
     "DIST 1.4873,0.01 = O(5,3,1,0,0,0) TO S(2)\n"
     "DIST 4.5191,0.01 = O(5,-2,1,0,0,0) TO O(5,2,1,0,0,-1)\n"
     "DIST 4.5191,0.01 = O(5) TO O(5,-1,1,0,0,1)\n"
     "DIST 2.7266,0.01 = PB(1,2,1,1,0,0) TO O(5,-2,1,1,0,1)\n"
     "END\n",
     {"HST  2BD0001  1    1    5 -3  0  0  1  12.7266 0.010",
      "HST  2BD0002  1    1    5  2  0  0  0 -12.6555 0.010",
      "HST  2BD0003  1    1    4 -2  0  0  1  14.4291 0.010",
      "HST  2BD0004  1    1    3  4  0  0  0 -14.3926 0.010",
      "HST  2BD0005  1    1    3 -4  0  1  0  12.6087 0.010",
      "HST  2BD0006  1    2    5  3  0  0  0  01.4873 0.010",
      "HST  2BD0007  1    5    2  3  0  0  0  01.4873 0.010",
      "HST  2BD0008  1    5    5 -1  0  0  0  14.5191 0.010",
      "HST  2BD0009  1    5    5 -1  0  0  0  14.5191 0.010",
      "HST  2BD000A  1    1    5 -1  0  0  0  12.7266 0.010"}},
    {"P 31 2 1",
     {"CRS1  ABC     4.901000  4.901000 11.048000    Y    0",
      "CRS1  ANGLES   90.0000   90.0000  120.0000",
      "CRS1  AT  1A  GA        0.455000  0.000000  0.333333  1.000000GA1        1 000",
      "CRS1  AT  2A  P         0.455700  0.000000  0.833333  1.000000P1         1 000",
      "CRS1  AT  3A  O         0.409000  0.310000  0.390000  1.000000O1         1 000",
      "CRS1  AT  4A  O         0.415000  0.295000  0.878000  1.000000O2         1 000",
      "CRS1  SG SYM  P 31 2 1"},
     "\\LIST 1\n"
     "REAL 4.901 4.901 11.048 90 90 120\n"
     "END\n"
     "\\SPACEGROUP\n"
     "SYMBOL P 31 2 1\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 1.7589,0.01 = GA(1) TO O(1)\n"
     "DIST 3.9103,0.01 = GA(1) TO O(1,4,1,0,0,1)\n"
     "DIST 5.2648,0.01 = GA(1) TO O(2,5,1,0,0,1)\n"
     "DIST 1.7156,0.01 = GA(1) TO O(2,6,1,1,0,1)\n"
     "DIST 1.6316,0.01 = P(1) TO O(2,5,1,0,0,1)\n"
     "DIST 1.5728,0.01 = P(1) TO O(1,6,1,1,0,1)\n"
     "DIST 4.4236,0.01 = O(1,5,1,0,0,0) TO GA(1,2,1,0,-1,0)\n"
     "DIST 3.4709,0.01 = P(1,3,1,0,0,0) TO O(1,2,1,0,0,1)\n"
     "DIST 4.1877,0.01 = O(2,6,1,0,0,0) TO O(2,5,1,-1,0,0)\n"
     "END\n",
     {"HST  2BD0001  1    1    3  1  0  0  0  01.7589 0.010",
      "HST  2BD0002  1    1    3  4  0  0  0  13.9103 0.010",
      "HST  2BD0003  1    1    4  6  0  0  0  15.2648 0.010",
      "HST  2BD0004  1    1    4  5  0  1  0  11.7156 0.010",
      "HST  2BD0005  1    2    4  6  0  0  0  11.6316 0.010",
      "HST  2BD0006  1    2    3  5  0  1  0  11.5728 0.010",
      "HST  2BD0007  1    3    1  5  0  1  1  04.4236 0.010",
      "HST  2BD0008  1    2    3  3  0  0  0  03.4709 0.010",
      "HST  2BD0009  1    4    4  3  0  1  1 -14.1877 0.010"}},
    {"P 61 2 2",
     {"CRS1  ABC     6.000000  6.000000 14.000000    Y    0",
      "CRS1  ANGLES   90.0000   90.0000  120.0000",
      "CRS1  AT  1A  C         0.210000  0.120000  0.050000  1.000000C1         1 000",
      "CRS1  AT  2A  C         0.350000  0.080000  0.110000  1.000000C2         1 000",
      "CRS1  SG SYM  P 61 2 2"},
     "\\LIST 2\n"
     "CELL NSYM= 12, CENTRIC= NO\n"
     "SYM X,Y,Z\n"
     "SYM -X    ,   -Y  ,Z+.5\n"
     "SYM +Y, +X,1/3-Z\n"
     "SYM -Y,-X,5/6-Z\n"
     "SYM -Y, X-Y, .333333333+Z\n"
     "SYM Y, Y-X, Z+10/12\n"
     "SYM -X, Y-X, 4/6-Z\n"
     "SYM X, X-Y, 1/6-Z\n"
     "SYM Y-X, -X, Z+4/6\n"
     "SYM  X-Y, X, Z+1/6\n"
     "SYM X-Y, -Y, -Z\n"
     "SYM Y-X, Y ,  -Z+.5\n"
     "SPACEGROUP P 61 2 2\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 7.5236,0.01 = C(1) TO C(2,7,1,0,0,-1)\n"
     "DIST 6.4473,0.01 = C(1) TO C(1,7,1,0,0,-1)\n"
     "DIST 2.6494,0.01 = C(1) TO C(2,11,1,0,0,0)\n"
     "DIST 3.0786,0.01 = C(1) TO C(2,3,1,0,0,0)\n"
     "DIST 4.5348,0.01 = C(2) TO C(2,12,1,1,0,0)\n"
     "DIST 5.5062,0.01 = C(1,8,1,0,0,0) TO C(2,9,1,0,0,-1)\n"
     "DIST 7.5236,0.01 = C(2,10,1,0,0,0) TO C(1,4,1,0,0,-1)\n"
     "END\n",
     {"HST  2BD0001  1    1    2 11  0  0  0 -17.5236 0.010",
      "HST  2BD0002  1    1    1 11  0  0  0 -16.4473 0.010",
      "HST  2BD0003  1    1    2  7  0  0  0  02.6494 0.010",
      "HST  2BD0004  1    1    2  9  0  0  0  03.0786 0.010",
      "HST  2BD0005  1    2    2 10  0  1  0  04.5348 0.010",
      "HST  2BD0006  1    1    2 10  0  0  0  05.5062 0.010",
      "HST  2BD0007  1    2    1 11  0  0  0 -17.5236 0.010"}},
    {"F d -3 m",
     {"CRS1  ABC     8.400000  8.400000  8.400000    Y    0",
      "CRS1  ANGLES   90.0000   90.0000   90.0000",
      "CRS1  AT  1A  MG        0.125000  0.125000  0.125000  1.000000MG1        1 000",
      "CRS1  AT  2A  O         0.262400  0.262400  0.262400  1.000000O1         1 000",
      "CRS1  AT  3A  AL        0.500000  0.500000  0.500000  1.000000AL1        1 000",
      "CRS1  AT  4A  C         0.310000  0.070000  0.190000  1.000000C1         1 000",
      "CRS1  SG SYM  F d -3 m"},
     "\\SPACEGROUP\n"
     "SYMBOL F d -3 m\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 5.6364,0.01 = MG(1) TO O(1,-1,1,0,0,0)\n"
     "DIST 4.6524,0.01 = AL(1) TO O(1,-5,2,1,0,0)\n"
     "DIST 4.6524,0.01 = AL(1) TO O(1,6,3,-1,0,0)\n"
     "DIST 5.2256,0.01 = C(1) TO C(1,-8,4,-1,-1,-1)\n"
     "DIST 2.3670,0.01 = C(1) TO C(1,17,2,0,-1,0)\n"
     "DIST 5.8348,0.01 = C(1) TO O(1,-23,3,0,0,-1)\n"
     "DIST 3.4340,0.01 = C(1,5,2,0,0,0) TO O(1,-11,4,-1,0,-1)\n"
     "DIST 3.7763,0.01 = C(1,-20,3,0,0,0) TO AL(1,22,1,0,1,1)\n"
     "DIST 4.4749,0.01 = C(1) TO C(1,10,3,0,-1,-1)\n"
     "END\n",
     {"HST  2BD0001  1    1    2 -1  0  0  0  05.6364 0.010",
      "HST  2BD0002  1    3    2  8  3  0  0  04.6524 0.010",
      "HST  2BD0003  1    3    2-11  0  0  1  14.6524 0.010",
      "HST  2BD0004  1    4    4  5  1  0 -1 -15.2256 0.010",
      "HST  2BD0005  1    4    4-23  3  0  0  1 2.367 0.010",
      "HST  2BD0006  1    4    2 17  0  1  0  05.8348 0.010",
      "HST  2BD0007  1    4    2 10  0  0 -1  0 3.434 0.010",
      "HST  2BD0008  1    4    3  6  3 -1  0 -13.7763 0.010",
      "HST  2BD0009  1    4    4 10  0  0 -1  04.4749 0.010"}},
    {"I 41/a",
     {"CRS1  ABC     5.200000  5.200000 11.500000    Y    0",
      "CRS1  ANGLES   90.0000   90.0000   90.0000",
      "CRS1  AT  1A  CA        0.000000  0.250000  0.625000  1.000000CA1        1 000",
      "CRS1  AT  2A  W         0.000000  0.250000  0.125000  1.000000W1         1 000",
      "CRS1  AT  3A  O         0.150000  0.000000  0.210000  1.000000O1         1 000",
      "CRS1  SG SYM  I 41/a"},
     "\\SPACEGROUP\n"
     "SYMBOL I 41/a\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 4.1401,0.01 = W(1) TO O(1,2,1,-1,0,0)\n"
     "DIST 1.8039,0.01 = W(1) TO O(1,-2,1,-1,0,0)\n"
     "DIST 5.2706,0.01 = W(1) TO O(1,-2,2,-1,0,0)\n"
     "DIST 5.0075,0.01 = CA(1) TO O(1,-4,2,-1,-1,0)\n"
     "DIST 5.0075,0.01 = CA(1) TO O(1,3,2,-1,0,-1)\n"
     "DIST 2.9015,0.01 = O(1,-3,1,0,0,0) TO O(1,4,2,-1,-1,-1)\n"
     "DIST 2.9475,0.01 = O(1) TO O(1,-1,2,0,-1,0)\n"
     "END\n",
     {"HST  2BD0001  1    2    3  2  0 -1  0  04.1401 0.010",
      "HST  2BD0002  1    2    3 -2  1  0  0  01.8039 0.010",
      "HST  2BD0003  1    2    3 -2  0  1  1  15.2706 0.010",
      "HST  2BD0004  1    1    3 -4  0  1  1  25.0075 0.010",
      "HST  2BD0005  1    1    3  3  1 -1  0 -15.0075 0.010",
      "HST  2BD0006  1    3    3 -2  1  0  0  02.9015 0.010",
      "HST  2BD0007  1    3    3 -1  1  0 -1  02.9475 0.010"}},
    {"R -3 c",
     {"CRS1  ABC     4.760000  4.760000 12.990000    Y    0",
      "CRS1  ANGLES   90.0000   90.0000  120.0000",
      "CRS1  AT  1A  AL        0.000000  0.000000  0.352300  1.000000AL1        1 000",
      "CRS1  AT  2A  O         0.306400  0.000000  0.250000  1.000000O1         1 000",
      "CRS1  SG SYM  R -3 c"},
     "\\SPACEGROUP\n"
     "SYMBOL R -3 c\n"
     "END\n"
     "\\LIST 16\n"
     "DIST 1.9731,0.01 = AL(1) TO O(1)\n"
     "DIST 1.8538,0.01 = AL(1) TO O(1,5,2,-1,-1,-1)\n"
     "DIST 3.8658,0.01 = AL(1) TO O(1,6,3,-1,0,-1)\n"
     "DIST 3.4270,0.01 = AL(1) TO O(1,-5,3,0,0,0)\n"
     "DIST 6.6015,0.01 = AL(1) TO AL(1,-6,2,0,-1,0)\n"
     "DIST 4.3357,0.01 = O(1,5,1,0,0,0) TO O(1,6,2,0,0,-1)\n"
     "DIST 5.8958,0.01 = O(1,-4,3,0,0,0) TO AL(1,2,2,1,0,0)\n"
     "END\n",
     {"HST  2BD0001  1    1    2  1  0  0  0  01.9731 0.010",
      "HST  2BD0002  1    1    2  6  1 -1 -1 -11.8538 0.010",
      "HST  2BD0003  1    1    2  5  2 -1  0 -13.8658 0.010",
      "HST  2BD0004  1    1    2 -6  2  0  0  1 3.427 0.010",
      "HST  2BD0005  1    1    1 -5  1  0 -1  16.6015 0.010",
      "HST  2BD0006  1    2    2  2  1  0 -1 -14.3357 0.010",
      "HST  2BD0007  1    2    1 -6  1  0 -1  05.8958 0.010"}},
};

// The record's fields, by their columns: (I3, 2I5, 5I3, 2F6.3) after the key.
struct bond_fields {
    // `symmetry` counts from 1 and is negative where the centre is applied as well. `lattice`
    // counts from 0, with 0 for no centring, while the L of a Crystals atom counts from 1.
    int phase, first, second, symmetry, lattice, cells[3];
    // Four decimals fill all six columns and touch the cell before them: 12.7266 is cell 1 and
    // distance 2.7266. The record can therefore be split by column but not by blanks.
    double distance;
};

// Expects a whole bond record. Columns are counted from 1, as in a Fortran format, so the lambda
// takes one off for substr.
bond_fields fields_of(const std::string& record) {
    auto field = [&](std::size_t column, std::size_t width) {
        // stoi skips the leading blanks and takes the sign, so " -3" gives -3. It sees its own
        // columns alone, so 2-11 splits into atom 2 and operator -11. A blank field throws.
        return std::stoi(record.substr(column - 1, width));
    };
    // The braces fill bond_fields in the order of its members, so reordering the struct would
    // silently swap values. The distance starts at index 40, which is column 41.
    return {field(13, 3),
            field(16, 5),
            field(21, 5),
            field(26, 3),
            field(29, 3),
            {field(32, 3), field(35, 3), field(38, 3)},
            std::stod(record.substr(40, 6))};
}

// The numbers of a record of `phase` keyed `key`, from column 13 on.
std::vector<double> numbers_of(const records& phase, const std::string& key) {
    // Stays empty when no record has the key, and gathers the numbers of all that match, so a key
    // should be specific enough to pick out one.
    std::vector<double> numbers;
    for (const std::string& record : phase)
        if (record.compare(0, key.size(), key) == 0) {
            // The first 12 characters are the key. Without this skip the reading would stop at its
            // letters and give nothing.
            std::istringstream in(record.substr(12));
            // Ends at the first thing that is no number. In the ABC record that is the Y after the
            // three edges, so the 0 behind it is not taken.
            for (double v; in >> v;) numbers.push_back(v);
        }
    return numbers;
}

// The distance from the first atom of `bond` to the second where GSAS puts it with the record's
// fields and GSAS's own list, s(R x + t) + c + (IA, IB, IC), in the cell of `phase`.
double gsas_distance(const records& phase, const symmetry_list& gsas, const bond_fields& bond) {
    // Edges and angles come from the phase's records and not from the Crystals input, so the check
    // rests on what GSAS itself would read.
    const std::vector<double> abc = numbers_of(phase, "CRS1  ABC");
    const std::vector<double> angles = numbers_of(phase, "CRS1  ANGLES");
    auto atom = [&](int n) {
        // Room for the 12 characters of the key and the terminating null: eight of text, three for
        // the atom's number and the A.
        char key[13];
        std::snprintf(key, sizeof key, "CRS1  AT%3dA", n);
        // An atom that the phase lacks gives an empty string, on which the substr calls below
        // throw, so a wrong atom number in a record fails the test and does not pass as some
        // position.
        const std::string record = [&] {
            for (const std::string& r : phase)
                if (r.compare(0, 12, key) == 0) return r;
            return std::string();
        }();
        // Ten columns each for x, y and z, from index 22. They are cut by position because the
        // atom's type stands before them and would stop a reading by number.
        return std::array<double, 3>{std::stod(record.substr(22, 10)),
                                     std::stod(record.substr(32, 10)),
                                     std::stod(record.substr(42, 10))};
    };
    const std::array<double, 3> x1 = atom(bond.first), x2 = atom(bond.second);
    // The sign is dropped for the lookup and applied further down. An operator 0 would wrap round
    // to a huge index, on which at() throws.
    const operation& op = gsas.operators.at(static_cast<std::size_t>(std::abs(bond.symmetry)) - 1);
    // A negative lattice number also becomes a huge index in the cast and throws. Element 0 has to
    // be the zero translation, since records without centring use it.
    const auto& centring = gsas.centring.at(static_cast<std::size_t>(bond.lattice));
    std::array<double, 3> d;
    for (int i = 0; i < 3; ++i) {
        // Translations are held as twelfths, which express halves, thirds, quarters and sixths
        // exactly: 5/6 is 10. Dividing by 12.0 avoids an integer division that would drop the
        // fraction.
        double y = op.translation[i] / 12.0;
        for (int j = 0; j < 3; ++j) y += op.rotation[i][j] * x2[j];
        // The sign turns the translation along with the rotated position, whereas Crystals negates
        // the coordinates alone. So O(5,-3,1,0,0,1) needs cells 0,1,1 in GSAS: with operator 3 as
        // X,1/2-Y,Z, y = 0.026986 becomes 0.473014, then -0.473014, and the added cell brings it
        // to 0.526986, which is Crystals' 1/2+Y.
        if (bond.symmetry < 0) y = -y;
        // Centring and cells are added after the sign, so they are not turned by it. The first
        // atom is taken just where the file has it, since the record gives it no operation.
        d[i] = y + centring[i] / 12.0 + bond.cells[i] - x1[i];
    }
    const double pi = 3.14159265358979323846;
    double c[3];
    // Cosines of alpha, beta and gamma in that order. Each belongs to the two edges other than its
    // own, so c[2] goes with a and b in the tensor below.
    for (int i = 0; i < 3; ++i) c[i] = std::cos(angles.at(i) * pi / 180);
    // The metric tensor gives lengths straight from fractional differences, with no orthogonal
    // axes. In P 31 2 1, with a = b = 4.901 and gamma = 120, the a-b term is 4.901 * 4.901 * -0.5,
    // about -12.01. Leaving out such terms would be right for cells with right angles alone.
    const double g[3][3] = {{abc[0] * abc[0], abc[0] * abc[1] * c[2], abc[0] * abc[2] * c[1]},
                            {abc[0] * abc[1] * c[2], abc[1] * abc[1], abc[1] * abc[2] * c[0]},
                            {abc[0] * abc[2] * c[1], abc[1] * abc[2] * c[0], abc[2] * abc[2]}};
    double squared = 0;
    // Sums over both orders of i and j, which counts each mixed term twice, as the law of cosines
    // needs.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) squared += d[i] * g[i][j] * d[j];
    return std::sqrt(squared);
}

// Each restraint's record names the operation, centring and cell that take the second atom
// where Crystals puts it: the record as EXPEDT listed it, field by field, and the distance that
// GSAS's own list gives it from the file's coordinates, which is the restraint's target.
TEST(ExpSymmetry, WritesEachOperatorAsGsasNumbersIt) {
    for (const structure& s : structures) {
        const result r = convert(s.input, s.phase);
        // An ASSERT leaves the whole test, so after a failed conversion the remaining structures
        // are not tried. The symbol in the message tells which one it was.
        ASSERT_EQ(r.error, "") << s.symbol;
        // Compares the whole list, so the keys, the order and a missing or extra record count as
        // well as the fields.
        EXPECT_EQ(r.restraints, s.expected) << s.symbol;
        const symmetry_list gsas = test::gsas_table_list(s.symbol);
        // Without operators the lookup in gsas_distance would throw, and the message would not say
        // which group the table lacks.
        ASSERT_FALSE(gsas.operators.empty()) << s.symbol;
        for (const std::string& record : r.restraints) {
            const bond_fields bond = fields_of(record);
            // The targets are rounded to four decimals, which accounts for up to 0.00005. The
            // tolerance leaves room for that and is still far below the change that a wrong
            // operator or cell makes in general.
            EXPECT_NEAR(gsas_distance(s.phase, gsas, bond), bond.distance, 2e-4)
                << s.symbol << ": " << record;
        }
    }
}

// A bond is the phase, its two atoms and the operation between them: a second conversion
// changes nothing, and a bond named from its other atom, through the inverse operation, is the
// bond that the file holds.
TEST(ExpSymmetry, KnowsEachBondHoweverItIsNamed) {
    const structure& pbso4 = structures[0];
    std::string error;
    const std::string once = copy_of(pbso4.input, experiment_file(pbso4.phase), error);
    // Checked before the next call because copy_of leaves `error` as it was on success.
    ASSERT_EQ(error, "");
    // Compares the whole files and not just the bonds, so a second set of records, a renumbered
    // key or a changed count would show.
    EXPECT_EQ(copy_of(pbso4.input, once, error), once);
    // No END follows the DIST lines added to this, so the input's end closes LIST 16 here.
    const std::string list = "\\SPACEGROUP\nSYMBOL P n m a\nEND\n\\LIST 16\n";
    const std::string first = copy_of(list + "DIST 2.727,0.01 = PB(1) TO O(5,-3,1,0,0,1)\n",
                                      experiment_file(pbso4.phase), error);
    // Converts into `first`, which already holds this bond from lead to oxygen. The new target,
    // 2.74 in place of 2.727, shows whether the held record was replaced or another was added.
    const std::string second =
        copy_of(list + "DIST 2.74,0.01 = O(5,-3,1,0,0,1) TO PB(1)\n", first, error);
    // One check serves both calls, since a message from the first would still be there after a
    // successful second.
    ASSERT_EQ(error, "");
    std::vector<std::string> bonds;
    std::istringstream lines(second);
    // The compare needs lines of at least six characters. The fields of a bond record end at
    // column 52, so the cut there drops the padding.
    for (std::string line; std::getline(lines, line);)
        if (line.compare(6, 2, "BD") == 0) bonds.push_back(line.substr(0, 52));
    // One bond remains, under its old key, with the new target and the atoms in the new order. The
    // first record took oxygen to -X,1/2+Y,1-Z; the inverse is -X,Y-1/2,1-Z. That is GSAS's
    // operator -3 with cells 0,0,1, where the forward direction has 0,1,1.
    EXPECT_EQ(bonds, records{"HST  2BD0001  1    5    1 -3  0  0  0  1 2.740 0.010"});
}

// `phase` with the space group `symbol`, or none when it is empty.
records with_space_group(records phase, const std::string& symbol) {
    // `phase` is a copy, so the shared structures stay as they are. A phase without a space group
    // record comes back unchanged.
    for (auto it = phase.begin(); it != phase.end(); ++it)
        if (it->compare(0, 12, "CRS1  SG SYM") == 0) {
            if (symbol.empty())
                phase.erase(it);
            else
                *it = "CRS1  SG SYM  " + symbol;
            // Needed after erase, which invalidates `it`: going on to ++it would be undefined
            // behaviour. It also means that the first match alone is changed.
            break;
        }
    return phase;
}

// The symmetry is read as Crystals reads it: LIST 2's CELL by keyword or in its place, with
// CENTRIC=YES unless it says otherwise, the last list before the restraints, and a short
// monoclinic symbol's unique axis from AXIS UNIQUE=, else from LIST 1's angles, else b.
TEST(ExpSymmetry, ReadsTheSymmetryAsCrystalsDoes) {
    const records& pbso4 = structures[0].phase;
    // The operators of P n m a without the CELL line, which each case supplies in its own form.
    // The centre is not among them, so operator -3 can be read only if the list is taken as
    // centric.
    const std::string list_2 =
        "SYM X,Y,Z\nSYM 1/2-X,1/2+Y,1/2+Z\nSYM X,1/2-Y,Z\nSYM 1/2-X,-Y,1/2+Z\nEND\n";
    const std::string restraint = "\\LIST 16\nDIST 2.727,0.01 = PB(1) TO O(5,-3,1,0,0,1)\nEND\n";
    const std::string pb_o5 = "HST  2BD0001  1    1    5 -3  0  0  1  1 2.727 0.010";
    // Keeps the lead sulfate's cell and atoms under another group. That is enough here, because
    // this test compares operators and cells and never works out a distance.
    const records monoclinic = with_space_group(pbso4, "P 1 1 21/n");
    // The target 3 is arbitrary, and is not the distance between these atoms.
    const std::string p21n = "\\LIST 16\nDIST 3,0.01 = PB(1) TO O(5,2,1,0,0,0)\nEND\n";
    const std::string p21n_record = "HST  2BD0001  1    1    5  2  0  0  0  0 3.000 0.010";
    // The first three cases vary LIST 2's CELL, and the rest the SPACEGROUP. The last two give
    // LIST 1 a gamma of 93.5, in its place and by keyword, while the phase's own angles are all
    // 90: the unique axis c can then come only from the input.
    const struct {
        std::string input;
        const records& phase;
        // The single bond record that the whole conversion should give.
        std::string record;
    } cases[] = {
        {"\\LIST 2\nCELL NSYMMETRIES=4 LATTICE=P CENTRIC=YES\n" + list_2 + restraint, pbso4, pb_o5},
        {"#list 2\ncell 4, p, yes\n" + list_2 + restraint, pbso4, pb_o5},
        {"\\LIST 2\nCELL NSYM= 4\nREM the centre is the default\n" + list_2 + restraint, pbso4,
         pb_o5},
        // A later list replaces the one before it.
        {"\\SPACEGROUP\nSYMBOL P 21 21 21\nEND\n\\SPACEGROUP\nSYMBOL P n m a\nEND\n" + restraint,
         pbso4, pb_o5},
        {"\\SPACEGROUP\nSYMBOL p n M A\nAXIS UNIQUE=C\nEND\n" + restraint, pbso4, pb_o5},
        {"\\SPACEGROUP\nSYMBOL P 21/n\nAXIS UNIQUE=C\nEND\n" + p21n, monoclinic, p21n_record},
        {"\\LIST 1\nREAL 8.47 5.39 6.95 90 90 93.5\nEND\n\\SPACEGROUP\nSYMBOL P 21/n\nEND\n" + p21n,
         monoclinic, p21n_record},
        {"\\LIST 1\nREAL 8.47 5.39 6.95 GAMMA=93.5\nEND\n\\SPACEGROUP\nSYMBOL P 21/n\nEND\n" + p21n,
         monoclinic, p21n_record},
    };
    for (const auto& c : cases) {
        const result r = convert(c.input, c.phase);
        // An EXPECT, so one failing case does not hide the others. The input printed with it
        // identifies the case.
        EXPECT_EQ(r.error, "") << c.input;
        EXPECT_EQ(r.restraints, records{c.record}) << c.input;
    }
    // Without LIST 1, a short symbol is on b, which is not this phase's group.
    EXPECT_NE(convert("\\SPACEGROUP\nSYMBOL P 21/n\nEND\n" + p21n, monoclinic).error, "");
}

// Every refusal names the line and what to do; nothing is written after one.
TEST(ExpSymmetry, RefusesWhatItCannotWriteExactly) {
    const records& pbso4 = structures[0].phase;
    const records& gapo4 = structures[1].phase;
    const std::string pnma = "\\SPACEGROUP\nSYMBOL P n m a\nEND\n\\LIST 16\n";
    const std::string p3121 = "\\SPACEGROUP\nSYMBOL P 31 2 1\nEND\n\\LIST 16\n";
    const std::string cell =
        "\\LIST 2\nCELL NSYM=4\nSYM X,Y,Z\nSYM 1/2-X,1/2+Y,1/2+Z\nSYM X,1/2-Y,Z\n";
    // Here the DIST line itself, where the test above uses the same name for the record written
    // from it.
    const std::string pb_o5 = "DIST 2.727,0.01 = PB(1) TO O(5,-3,1,0,0,1)\n";
    const std::string ga_o1 = "DIST 1.76,0.01 = GA(1) TO O(1,4,1,0,0,0)\n";
    const std::string atoms = "Error reading atoms on line ";
    const struct {
        std::string input;
        // Some cases bind this to the temporary that with_space_group returns. Brace
        // initialisation of an aggregate extends its life to that of the array; giving the struct
        // a constructor would end that and leave the reference dangling.
        const records& phase;
        // The full text, with several errors joined by line feeds. In the case of -198 cells, both
        // atoms use operator 2, whose 1/2-X turns the first atom's -99 round on undoing it, so it
        // adds to the 99 of the second. Each number fits three columns alone, but -198 needs four.
        std::string error;
    } cases[] = {
        {"\\LIST 16\n" + pb_o5, pbso4,
         atoms + "2: O(5,-3,1,0,0,1) has a symmetry operator, and the input gives no symmetry to "
                 "read it by: put the structure's \\SPACEGROUP or \\LIST 2 before \\LIST 16."},
        {"\\LIST 16\n" + pb_o5 + "END\n\\SPACEGROUP\nSYMBOL P n m a\nEND\n", pbso4,
         atoms + "2: O(5,-3,1,0,0,1) has a symmetry operator, and the input gives no symmetry to "
                 "read it by: put the structure's \\SPACEGROUP or \\LIST 2 before \\LIST 16.\n"
                 "Error reading line 4: it gives the symmetry after line 2, whose operators "
                 "Crystals would read by it; put the structure's symmetry before LIST 16."},
        {pnma + "DIST 2.7,0.01 = PB(1) TO O(5,-5,1,0,0,1), PB(1) TO O(5,0,1,0,0,1)\n", pbso4,
         atoms +
             "5: O(5,-5,1,0,0,1) names symmetry operator -5, and the SPACEGROUP P n m a of "
             "line 1 has 4 operators: S is 1 to 4 or -1 to -4.\n" +
             atoms +
             "5: O(5,0,1,0,0,1) names symmetry operator 0, and the SPACEGROUP P n m a of "
             "line 1 has 4 operators: S is 1 to 4 or -1 to -4."},
        {pnma + "DIST 2.7,0.01 = PB(1,1,2,0,0,0) TO O(5)\n", pbso4,
         atoms + "5: PB(1,1,2,0,0,0) names lattice translation 2, and the lattice of the "
                 "SPACEGROUP P n m a of line 1 is primitive: L is 1."},
        {"\\SPACEGROUP\nSYMBOL F d -3 m\nEND\n\\LIST 16\nDIST 2,0.01 = PB(1) TO O(5,1,5,0,0,0)\n",
         with_space_group(pbso4, "F d -3 m"),
         atoms + "5: O(5,1,5,0,0,0) names lattice translation 5, and the lattice of the "
                 "SPACEGROUP F d -3 m of line 1 has 4: L is 1 to 4."},
        {pnma + "DIST 2.7,0.01 = PB(1,2,1,-99,0,0) TO O(5,2,1,99,0,1)\n", pbso4,
         atoms + "5: O(5,2,1,99,0,1) lies from PB(1,2,1,-99,0,0) where GSAS's operator 1 and a "
                 "shift of -198,0,1 cells take it, more than the three columns of GSAS's record "
                 "hold."},
        {p3121 + "DIST 1.7,0.01 = GA(1) TO O(1,-1,1,0,0,0)\n", gapo4,
         atoms + "5: O(1,-1,1,0,0,0) lies from GA(1) where an inversion takes it, -X,-Y,-Z, which "
                 "is no symmetry of the space group P 31 2 1 of phase 1 of TEST.EXP."},
        // A list of another group shares some operations: one written through them would be
        // right by chance only.
        {"\\SPACEGROUP\nSYMBOL P 32 2 1\nEND\n\\LIST 16\n" + ga_o1, gapo4,
         atoms + "5: O(1,4,1,0,0,0) has a symmetry operator, and the SPACEGROUP P 32 2 1 of line "
                 "1 is not the space group P 31 2 1 of phase 1 of TEST.EXP operation for "
                 "operation; give the two one space group in one setting."},
        {cell + "SYM 1/2-X,-Y,1/2+Z\nSPACEGROUP P N M A\nEND\n\\LIST 16\n" + ga_o1, gapo4,
         atoms +
             "10: O(1,4,1,0,0,0) has a symmetry operator, and the LIST 2 of line 1 (P N M A) is "
             "not the space group P 31 2 1 of phase 1 of TEST.EXP operation for operation; "
             "give the two one space group in one setting."},
        {p3121 + ga_o1, with_space_group(gapo4, "Q 31 2 1"),
         atoms + "5: O(1,4,1,0,0,0) has a symmetry operator, and the space group Q 31 2 1 of "
                 "phase 1 of TEST.EXP is none whose operators fenu knows as GSAS lists them."},
        {p3121 + ga_o1 + ga_o1, with_space_group(gapo4, ""),
         atoms + "5: O(1,4,1,0,0,0) has a symmetry operator, and phase 1 of TEST.EXP names no "
                 "space group."},
        // The list's own faults, once, whatever the count of atoms that need it.
        {"\\SPACEGROUP\nSYMBOL P 31 21\nEND\n\\LIST 16\n" + ga_o1 + ga_o1, gapo4,
         "Error reading line 1: the space group symbol P 31 21 is none that fenu knows Crystals' "
         "operators of; give the structure's LIST 2 in place of its SPACEGROUP."},
        {"\\SPACEGROUP\nAXIS UNIQUE=B\nEND\n\\LIST 16\n" + ga_o1, gapo4,
         "Error reading line 1: the SPACEGROUP has no SYMBOL directive."},
        {"\\SPACEGROUP\nSYMBOL P 21/c\nAXIS UNIQUE=D\nEND\n\\LIST 16\n" + ga_o1, gapo4,
         "Error reading line 3: UNIQUE D is none of A, B, C and GENERATE."},
        {"\\LIST 2\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 1: the LIST 2 has no CELL directive with its NSYMMETRIES."},
        {"\\LIST 2\nCELL NSYM=four\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 2: NSYMMETRIES four is no count."},
        {"\\LIST 2\nCELL 1 Q\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 2: LATTICE Q is none of P, I, R, F, A, B and C."},
        {"\\LIST 2\nCELL 1 P MAYBE\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 2: CENTRIC MAYBE is neither YES nor NO."},
        {"\\LIST 2\nCELL 1 SIZE=2\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 2: SIZE is no parameter of the directive."},
        {"\\LIST 2\nCELL 1 P YES 4\nSYM X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 2: the value 4 is one too many."},
        {cell + "SYM 1/2-X,-Y,1/2+Z\nOPERATOR X,Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 7: OPERATOR is no directive of LIST 2."},
        {cell + "SYM 1/2-X,-Y,1/2+W\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 6: the operator 1/2-X,-Y,1/2+W cannot be read: the character W in "
         "it."},
        {cell + "END\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 1: the LIST 2 gives NSYMMETRIES=4 and has 3 SYMMETRY lines."},
        {"\\LIST 2\nCELL NSYM=2\nSYM -X,Y,Z\nSYM X,1/2-Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 1: the LIST 2 has no SYMMETRY X,Y,Z, which Crystals needs."},
        {"\\LIST 2\nCELL NSYM=2\nSYM X,Y,Z\nSYM X+Y,X-Y,Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 4: the operator X+Y,X-Y,Z is no symmetry of a lattice."},
        {"\\LIST 2\nCELL NSYM=2\nSYM X,Y,Z\nSYM -X,-Y,1-Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 4: the SYMMETRY -X,-Y,1-Z of line 4 is the SYMMETRY X,Y,Z of line 3 "
         "with the centre or the centring of the list."},
        {"\\LIST 2\nCELL NSYM=2 CENTRIC=NO\nSYM X,Y,Z\nSYM X,Y,1+Z\nEND\n\\LIST 16\n" + pb_o5,
         pbso4,
         "Error reading line 4: the SYMMETRY X,Y,1+Z of line 4 is the SYMMETRY X,Y,Z of line 3 "
         "but for whole cells."},
        {cell + "SYM 1/2-X,Y,1/2+Z\nEND\n\\LIST 16\n" + pb_o5, pbso4,
         "Error reading line 1: the LIST 2 is no group: the product of the SYMMETRY "
         "1/2-X,1/2+Y,1/2+Z of line 4 and the SYMMETRY X,1/2-Y,Z of line 5, with the centre or "
         "the centring of the list where they take it, is 1/2+X,Y,1/2-Z, none of its "
         "operations."},
    };
    // Each case is converted from a fresh experiment file, so the cases do not depend on their
    // order.
    for (const auto& c : cases) {
        const result r = convert(c.input, c.phase);
        EXPECT_EQ(r.error, c.error) << c.input;
        // Checked apart from the message, because copy_of returns its output even after an error:
        // a bond written before the refusal would show up here.
        EXPECT_EQ(r.restraints, records{}) << c.input;
    }
}

} // namespace
} // namespace fenu
