// SPDX-License-Identifier: MIT
// A short restraints file with a repeated pair, an END between runs, a pair repeated with
// another distance and a reversed pair, and what each format makes of it; shared by the
// converters' tests and the program's.
#pragma once

#include <string>

namespace fenu::test {

inline const std::string example = "DIST 1.54,0.01 = C(1) to C(2)\n"
                                   "DIST 1.54,0.01 = C(1) to C(2)\n"
                                   "END\n"
                                   "DIST 1.39,0.02 = C(2) to C(3)\n"
                                   "DIST 1.40,0.02 = C(2) to C(3)\n"
                                   "DIST 1.40,0.02 = C(3) to C(2)\n";

inline const std::string example_gsas = "I 1.540000 0.010000 1 2\nY\nY\n"
                                        "I 1.390000 0.020000 2 3\nY\n"
                                        "I 1.400000 0.020000 2 3\nY\n"
                                        "I 1.400000 0.020000 3 2\nY\n";

inline const std::string example_topas =
    "Restraint_N(2, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n"
    "Restraint_N(1, \"C2\", \"C3\", rest0001, 1.390000, 0.020000)\n"
    "Restraint_N(1, \"C2\", \"C3\", rest0002, 1.400000, 0.020000)\n"
    "Restraint_N(1, \"C3\", \"C2\", rest0003, 1.400000, 0.020000)\n";

} // namespace fenu::test
