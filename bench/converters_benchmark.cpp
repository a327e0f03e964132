// In-process timings of the reader and both converters on generated files held in memory: an
// empty file, a file of 300 lines (the size users convert) and one of 200,000 lines.
#include "gsas_output.hpp"
#include "restraint_input.hpp"
#include "topas_output.hpp"

#include <benchmark/benchmark.h>

#include <cstdint> // std::int64_t
#include <cstdio>  // std::snprintf
#include <istream> // std::istream
#include <ostream> // std::ostream
#include <random>  // std::mt19937
#include <string>

namespace {

// `lines` lines in the usual columns: DIST lines, a third repeating the pair before, END and REM.
std::string make_restraints(int lines) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> distance(0.9, 3.2), tolerance(0.001, 0.05);
    const char* elements[] = {"C", "O", "N", "H", "S", "Fe", "Co", "Cl"};
    std::string out;
    char pair[64] = "C(1) to C(2)";
    for (int i = 0; i < lines; ++i) {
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
            std::snprintf(field, sizeof field, "%.2f,%.3f", distance(random), tolerance(random));
            std::snprintf(line, sizeof line, "DIST %-11s = %s\n", field, pair);
            out += line;
        }
    }
    return out;
}

// The inputs, made once before any timing.
const std::string& restraints(int lines) {
    static const std::string empty, small = make_restraints(300), large = make_restraints(200000);
    return lines == 0 ? empty : lines == 300 ? small : large;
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
        while (fenu::read_restraint_line(reader, record) != fenu::line_kind::end_of_input)
            benchmark::DoNotOptimize(record.distance.value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <void (*convert)(std::istream&, std::ostream&)> void conversion(benchmark::State& state) {
    const std::string& text = restraints(static_cast<int>(state.range(0)));
    null_buffer nowhere;
    std::ostream out(&nowhere);
    for (auto _ : state) {
        text_buffer source(text);
        std::istream in(&source);
        convert(in, out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// An empty file, 300 lines and 200,000 lines.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(300)->Arg(200000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(read_only)->Apply(sizes);
BENCHMARK(conversion<fenu::output_gsas_constraints>)->Name("gsas")->Apply(sizes);
BENCHMARK(conversion<fenu::output_topas_constraints>)->Name("topas")->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
