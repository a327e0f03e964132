// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the exp form as the Crystals input, onto a phase with a space group:
// the symmetry commands, the atoms' operators and their mapping must end in a copy whose bond
// records all name an operation of the phase's group, or in fenu's own error, never in a crash
// or another exception.
#include "error.hpp"
#include "exp_output.hpp"
#include "gsas_experiment.hpp"

#include <cstddef> // std::size_t
#include <cstdint> // std::uint8_t
#include <cstdio>  // std::fprintf
#include <cstdlib> // std::abort
#include <sstream> // std::istringstream, std::ostringstream
#include <string>  // std::string

namespace {

// The phase of PbSO4 (P n m a), as GSAS keeps it.
std::string experiment_file() {
    const char* const records[] = {
        "     VERSION    6",
        " EXPR NPHAS     1    0    0    0    0    0    0    0    0",
        "CRS1   NATOM    5",
        "CRS1  AT  1A  PB         .187433   .250000   .167074  1.000000PB1        4 000",
        "CRS1  AT  2A  S          .066682   .250000   .684283  1.000000S2         4 000",
        "CRS1  AT  3A  O         -.092399   .250000   .595187  1.000000O3         4 000",
        "CRS1  AT  4A  O          .193982   .250000   .543155  1.000000O4         4 000",
        "CRS1  AT  5A  O          .081047   .026986   .808873  1.000000O5         8 000",
        "CRS1  SG SYM  P n m a",
    };
    std::string text;
    for (std::string record : records) {
        record.resize(80, ' ');
        text += record + "\r\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fenu::gsas_experiment experiment = [] {
        std::istringstream file(experiment_file());
        return fenu::read_gsas_experiment(file, "PBSO4.EXP", 0, "exp", true);
    }();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream copy;
    try {
        fenu::output_exp_constraints(in, copy, experiment);
    } catch (const fenu::error&) {
        return 0; // a refusal, with its message: what the user sees
    }
    // Each bond record names one of the group's four operators, with or without the centre, and
    // no centring: the one lattice translation of a primitive cell.
    std::istringstream lines(copy.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 8, "HST  1BD") != 0) continue;
        const int symmetry = std::stoi(line.substr(25, 3));
        const int lattice = std::stoi(line.substr(28, 3));
        if (symmetry == 0 || symmetry > 4 || symmetry < -4 || lattice != 0) {
            std::fprintf(stderr, "invariant broken: a record of no operation: [%s]\n",
                         line.c_str());
            std::abort();
        }
    }
    return 0;
}
