// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the exp form as an experiment file and the restraints together (the
// file first, then after "#@#" the restraints; without the mark, restraints of the seeds'
// phase), in each way a phase may be asked for, and checks what must hold of every copy: each
// record 80 columns and CR LF, "     VERSION" first and the others in the order of their keys,
// every record of the file there but those of the restraint histograms and their counts, the
// histograms' records numbered from 1 with their counts among them, and a second conversion
// onto the copy the same copy, byte for byte. Every input ends in such a copy or in fenu's own
// error, never in a crash or another exception.
#include "error.hpp"
#include "exp_output.hpp"
#include "gsas_experiment.hpp"

#include <algorithm> // std::find
#include <cstddef>   // std::size_t
#include <cstdint>   // std::uint8_t
#include <cstdio>    // std::fprintf
#include <cstdlib>   // std::abort
#include <cstring>   // std::memcmp
#include <sstream>   // std::istringstream, std::ostringstream
#include <string>    // std::string
#include <vector>    // std::vector

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s: [%s]\n", what, detail.c_str());
    std::abort();
}

// The copy that converting `restraints` onto the experiment file `file` writes, or false with
// fenu's own error.
bool convert(const std::string& file, const std::string& restraints, int phase, std::string& copy) {
    try {
        std::istringstream in(file);
        const fenu::gsas_experiment experiment =
            fenu::read_gsas_experiment(in, "phase.EXP", phase, "exp", true);
        std::istringstream restraint_input(restraints);
        std::ostringstream out;
        fenu::output_exp_constraints(restraint_input, out, experiment);
        copy = out.str();
        return true;
    } catch (const fenu::error&) {
        return false; // a refusal, with its message: what the user sees
    }
}

// The records of `copy`, each checked to be 80 columns and CR LF.
std::vector<std::string> records_of(const std::string& copy) {
    std::vector<std::string> records;
    for (std::size_t at = 0; at < copy.size(); at += 82) {
        check(copy.size() - at >= 82 && copy.compare(at + 80, 2, "\r\n") == 0,
              "a record of 80 columns and CR LF", copy.substr(at, 82));
        records.push_back(copy.substr(at, 80));
    }
    return records;
}

// True when `record` is one that the copy writes anew: the histograms' count and types, and the
// records of a restraint histogram.
bool written_anew(const std::string& record, const std::vector<std::string>& histograms) {
    if (record.compare(0, 11, " EXPR  HTYP") == 0 || record.compare(0, 12, " EXPR  NHST ") == 0)
        return true;
    for (const std::string& histogram : histograms)
        if (record.compare(0, histogram.size(), histogram) == 0) return true;
    return false;
}

void check_copy(const std::string& file, const std::string& restraints, int phase,
                const std::string& copy) {
    const std::vector<std::string> records = records_of(copy);
    check(!records.empty() && records[0].compare(0, 12, "     VERSION") == 0, "VERSION first",
          copy.substr(0, 82));
    // The file's VERSION records first, then the others in the order of their keys.
    std::size_t first_other = 0;
    while (first_other < records.size() && records[first_other].compare(0, 12, "     VERSION") == 0)
        ++first_other;
    for (std::size_t i = first_other + 1; i < records.size(); ++i)
        check(std::memcmp(records[i - 1].data(), records[i].data(), 12) <= 0, "keys in order",
              records[i - 1] + "] before [" + records[i]);
    // The restraint histograms, by their type in the copy's HTYP records, and the code of the
    // records that each numbers: "BD" of a bond histogram, "AN" of an angle one.
    std::vector<std::string> histograms, codes;
    for (const std::string& record : records) {
        if (record.compare(0, 11, " EXPR  HTYP") != 0) continue;
        const int slot = record[11] - '0';
        for (int i = 0; i < 12; ++i) {
            const std::string type = record.substr(14 + 5 * static_cast<std::size_t>(i), 4);
            // The first of each type, which the copy writes; a file's others are its own.
            const std::string code = type == "RSN " ? "BD" : type == "ANG " ? "AN" : "";
            if (code.empty() || std::find(codes.begin(), codes.end(), code) != codes.end())
                continue;
            const int h = 12 * (slot - 1) + i + 1;
            histograms.push_back(std::string("HST ") + (h < 10 ? " " : "") + std::to_string(h));
            codes.push_back(code);
        }
    }
    // Each histogram's bond or angle records numbered from 1, in order, and counted among them.
    // (Records of the other code, which a file may hold there, GSAS does not read.)
    for (std::size_t k = 0; k < histograms.size(); ++k) {
        const std::string& histogram = histograms[k];
        const bool bonds = codes[k] == "BD";
        int count = -1;
        std::vector<int> numbers;
        for (const std::string& record : records) {
            if (record.compare(0, histogram.size(), histogram) != 0) continue;
            const std::string rest = record.substr(histogram.size(), 6);
            if (rest == (bonds ? " NBNDS" : " NANGS")) count = std::stoi(record.substr(12, 5));
            if (rest.compare(0, 2, codes[k]) == 0)
                numbers.push_back(bonds ? std::stoi(rest.substr(2, 4), nullptr, 16)
                                        : std::stoi(record.substr(8, 4)));
        }
        for (std::size_t i = 0; i < numbers.size(); ++i)
            check(numbers[i] == static_cast<int>(i) + 1, "records numbered from 1", histogram);
        check(count >= 0 && static_cast<std::size_t>(count) <= numbers.size(),
              "a count of the records there", histogram);
    }
    // Every other record of the file, as it stood in its first 80 columns.
    std::istringstream in(file);
    fenu::gsas_experiment experiment =
        fenu::read_gsas_experiment(in, "phase.EXP", phase, "exp", true);
    bool in_order = true; // the file's records in GSAS's order, as the copy's are
    for (std::size_t i = 0; i < fenu::record_count(experiment.records); ++i) {
        std::string record(fenu::record_at(experiment.records, i));
        record.resize(80, ' ');
        if (i > 1) {
            std::string before(fenu::record_at(experiment.records, i - 1));
            before.resize(80, ' ');
            in_order &= std::memcmp(before.data(), record.data(), 12) <= 0;
        }
        if (written_anew(record, histograms)) continue;
        check(std::find(records.begin(), records.end(), record) != records.end(),
              "a record of the file kept", record);
    }
    // A file out of GSAS's order may mean otherwise once sorted (an NPHAS record after the
    // atoms that it turns off): only a file in order is its copy's meaning.
    if (!in_order) return;
    // Converting again onto the copy changes nothing.
    std::string again;
    check(convert(copy, restraints, phase, again), "the copy converted again", copy.substr(0, 200));
    check(again == copy, "a second conversion the same copy", again.substr(0, 200));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Atoms that the seeds' phase holds, on one line and two, and an angle among them.
    std::string restraints = "DIST 1.50,0.01 = C(1) TO C(2), C(2) TO C(3)\n"
                             "DIST 2.05,0.02 = Co(1) TO O(1)\n"
                             "DIST 0.84,0.02 = O(5) TO H(51)\n"
                             "ANGLE 120,1 = C(1) TO C(2) TO C(3)\n";
    std::string file = bytes;
    const std::size_t mark = bytes.find("#@#");
    if (mark != std::string::npos) {
        file = bytes.substr(0, mark);
        restraints = bytes.substr(mark + 3);
    }
    for (int phase : {0, 1, 2}) {
        std::string copy;
        if (convert(file, restraints, phase, copy)) check_copy(file, restraints, phase, copy);
    }
    return 0;
}
