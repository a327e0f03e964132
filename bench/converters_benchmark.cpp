// SPDX-License-Identifier: MIT
// In-process timings of the reader and each converter on generated files held in memory: an
// empty file, a file of 300 lines (the size users convert) and one of 200,000 lines.
#include "exp_output.hpp"
#include "gsas2_output.hpp"
#include "gsas_experiment.hpp"
#include "gsas_output.hpp"
#include "restraint_input.hpp"
#include "topas_output.hpp"

#include <benchmark/benchmark.h>

#include <algorithm> // std::count
#include <cstdint>   // std::int64_t
#include <cstdio>    // std::snprintf
#include <istream>   // std::istream
#include <ostream>   // std::ostream
#include <random>    // std::mt19937
#include <sstream>   // std::istringstream
#include <string>

namespace {

// `lines` lines as users write them, as bench/make-restraints writes them: 95 of 100 DIST
// directives, a third repeating the one before, in both number styles; one in ten names two or
// three pairs, half of those going on in a CONT line; each serial belongs to one element.
std::string make_restraints(int lines) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> distance(0.9, 3.2), tolerance(0.001, 0.05);
    const char* elements[] = {"C", "O", "N", "H", "S", "Fe", "Co", "Cl"};
    auto atom = [&] {
        unsigned n = 1 + random() % 400;
        return std::string(elements[n % 8]) + "(" + std::to_string(n) + ")";
    };
    auto pair = [&] {
        std::string a = atom(), b = atom();
        while (b == a) b = atom();
        return a + (random() % 2 ? " to " : " TO ") + b;
    };
    std::string out, last;
    for (int written = 0; written < lines;) {
        unsigned k = random() % 100;
        std::string piece;
        if (k < 3) {
            piece = "END\n";
        } else if (k < 5) {
            piece = "REM restraints for the next fragment\n";
        } else {
            if (last.empty() || random() % 3 != 0) {
                char field[64];
                std::snprintf(field, sizeof field, random() % 2 ? "%.2f,%.3f" : "%.3f, %.3f",
                              distance(random), tolerance(random));
                int pairs = random() % 10 != 0 ? 1 : 2 + static_cast<int>(random() % 2);
                last = "DIST " + std::string(field) + " = " + pair();
                for (int i = 1; i < pairs; ++i)
                    last += i + 1 == pairs && random() % 2 ? ",\nCONT " + pair() : ", " + pair();
                last += "\n";
            }
            piece = last;
        }
        out += piece;
        written += static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
    }
    return out;
}

// The inputs, made once before any timing.
const std::string& restraints(int lines) {
    static const std::string empty, small = make_restraints(300), large = make_restraints(200000),
                                    within = make_restraints(40000);
    return lines == 0 ? empty : lines == 300 ? small : lines == 40000 ? within : large;
}

// Input read straight from a string that outlives it: setting it up copies nothing, so the timed
// loop holds only the conversion.
struct text_buffer : std::streambuf {
    explicit text_buffer(const std::string& text) {
        char* begin = const_cast<char*>(text.data()); // only ever read
        setg(begin, begin, begin + text.size());
    }
};

// Output that goes nowhere, so that only the conversion is timed.
struct null_buffer : std::streambuf {
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void read_only(benchmark::State& state) {
    const std::string& text = restraints(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        text_buffer source(text);
        std::istream in(&source);
        fenu::restraint_reader reader(in);
        fenu::dist_restraint record;
        while (fenu::read_restraint(reader, record) != fenu::input_kind::end_of_input)
            benchmark::DoNotOptimize(record.distance.value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <auto convert> void conversion(benchmark::State& state) {
    const std::string& text = restraints(static_cast<int>(state.range(0)));
    null_buffer nowhere;
    std::ostream out(&nowhere);
    for (auto _ : state) {
        text_buffer source(text);
        std::istream in(&source);
        benchmark::DoNotOptimize(convert(in, out));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// An empty file, 300 lines and 200,000 lines.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(300)->Arg(200000)->Unit(benchmark::kMicrosecond);
}

// The phase of bench/make-experiment: the 400 atoms that the restraints name, each labelled as
// GSAS writes a label (Fe12).
const fenu::gsas_experiment& experiment() {
    static const fenu::gsas_experiment phase = [] {
        const char* elements[] = {"C", "O", "N", "H", "S", "Fe", "Co", "Cl"};
        std::string text =
            "     VERSION    6\n EXPR NPHAS     1    0    0    0    0    0    0    0    0\n"
            "CRS1   NATOM  400\n";
        for (int n = 1; n <= 400; ++n) {
            char record[96];
            std::snprintf(record, sizeof record,
                          "CRS1  AT%3dA  %-8s%10.6f%10.6f%10.6f%10.6f%-8s   1 000\n", n,
                          elements[n % 8], 0.1, 0.2, 0.3, 1.0,
                          (std::string(elements[n % 8]) + std::to_string(n)).c_str());
            text += record;
        }
        std::istringstream in(text);
        return fenu::read_gsas_experiment(in, "BENCH.EXP", 0, "exp", true);
    }();
    return phase;
}

fenu::conversion_summary exp_copy(std::istream& in, std::ostream& out) {
    return fenu::output_exp_constraints(in, out, experiment());
}

fenu::conversion_summary gsas2_table(std::istream& in, std::ostream& out) {
    return fenu::output_gsas2_by_atom_list(in, out, experiment().atoms);
}

BENCHMARK(read_only)->Apply(sizes);
BENCHMARK(conversion<fenu::output_gsas_constraints>)->Name("gsas")->Apply(sizes);
BENCHMARK(conversion<fenu::output_topas_constraints>)->Name("topas")->Apply(sizes);
// The copy's restraints stay within GSAS's 65,535 on 40,000 lines.
BENCHMARK(conversion<exp_copy>)
    ->Name("exp")
    ->Arg(0)
    ->Arg(300)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(conversion<gsas2_table>)->Name("gsas2")->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
