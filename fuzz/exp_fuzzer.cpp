// Feeds arbitrary bytes to the experiment-file reader as the file, in each way a phase may be
// asked for, and writes restraints into a copy of what it read: every input must end in atoms
// and a copy, or in fenu's own error, never in a crash or another exception.
#include "error.hpp"
#include "exp_output.hpp"
#include "gsas_experiment.hpp"

#include <cstddef> // std::size_t
#include <cstdint> // std::uint8_t
#include <sstream> // std::istringstream, std::ostringstream
#include <string>  // std::string

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    // Atoms that the seeds' phase holds, on one line and two.
    static const char restraints[] = "DIST 1.50,0.01 = C(1) TO C(2), C(2) TO C(3)\n"
                                     "DIST 2.05,0.02 = Co(1) TO O(1)\n"
                                     "DIST 0.84,0.02 = O(5) TO H(51)\n";
    for (int phase : {0, 1, 2}) {
        try {
            std::istringstream in(file);
            const fenu::gsas_experiment experiment =
                fenu::read_gsas_experiment(in, "phase.EXP", phase, "exp", true);
            std::istringstream restraint_input(restraints);
            std::ostringstream copy;
            fenu::output_exp_constraints(restraint_input, copy, experiment);
        } catch (const fenu::error&) {
            // A refusal, with its message: what the user sees.
        }
    }
    return 0;
}
