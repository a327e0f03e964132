// In-process timings of the reader and both converters on a generated file held in memory.
#include "gsas_output.hpp"
#include "restraint_input.hpp"
#include "topas_output.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>  // std::snprintf
#include <random>  // std::mt19937
#include <sstream> // std::istringstream
#include <string>

namespace {

// 200,000 lines in the usual columns: DIST lines, a third repeating the pair before, END and REM.
const std::string& restraints() {
    static const std::string text = [] {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> distance(0.9, 3.2), tolerance(0.001, 0.05);
        const char* elements[] = {"C", "O", "N", "H", "S", "Fe", "Co", "Cl"};
        std::string out;
        char pair[64] = "C(1) to C(2)";
        for (int i = 0; i < 200000; ++i) {
            unsigned k = random() % 100;
            if (k < 3) {
                out += "END\n";
            } else if (k < 5) {
                out += "REM restraints for the next fragment\n";
            } else {
                if (random() % 3 != 0)
                    std::snprintf(pair, sizeof pair, "%s(%lu) to %s(%lu)", elements[random() % 8],
                                  static_cast<unsigned long>(1 + random() % 400),
                                  elements[random() % 8],
                                  static_cast<unsigned long>(1 + random() % 400));
                char field[32], line[128];
                std::snprintf(field, sizeof field, "%.2f,%.3f", distance(random),
                              tolerance(random));
                std::snprintf(line, sizeof line, "DIST %-11s = %s\n", field, pair);
                out += line;
            }
        }
        return out;
    }();
    return text;
}

// Output that goes nowhere, so that only the conversion is timed.
struct null_buffer : std::streambuf {
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void read_only(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(restraints());
        fenu::restraint_reader reader(in);
        fenu::dist_restraint record;
        while (fenu::read_restraint_line(reader, record) != fenu::line_kind::end_of_input)
            benchmark::DoNotOptimize(record.distance);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(restraints().size()));
}

template <void (*convert)(std::istream&, std::ostream&)> void conversion(benchmark::State& state) {
    null_buffer nowhere;
    std::ostream out(&nowhere);
    for (auto _ : state) {
        std::istringstream in(restraints());
        convert(in, out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(restraints().size()));
}

BENCHMARK(read_only)->Unit(benchmark::kMillisecond);
BENCHMARK(conversion<fenu::output_gsas_constraints>)->Name("gsas")->Unit(benchmark::kMillisecond);
BENCHMARK(conversion<fenu::output_topas_constraints>)->Name("topas")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
