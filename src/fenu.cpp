// fenu: the console front end. Asks for the input file, the output file and the format, then
// hands both files to the converter that the format names.
#include "console.hpp"
#include "error.hpp"
#include "files.hpp"
#include "gsas_output.hpp"
#include "topas_output.hpp"

#include <algorithm>   // std::transform, std::find_if
#include <csignal>     // std::signal, SIGXFSZ
#include <iostream>    // std::cout
#include <istream>     // std::istream
#include <iterator>    // std::begin, std::end
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view

namespace {

using converter = void (*)(std::istream& in, std::ostream& out);

struct format_row {
    std::string_view word; // upper case; the answer is upper-cased before the look-up
    converter convert;
};

constexpr format_row format_table[] = {
    {"GSAS", fenu::output_gsas_constraints},
    {"TOPAS", fenu::output_topas_constraints},
};

constexpr std::string_view banner = "\n"
                                    "********************************************\n"
                                    "*                FENU V1.0                 *\n"
                                    "*  Crystals to GSAS constraints converter  *\n"
                                    "*                                          *\n"
                                    "*                                          *\n"
                                    "********************************************\n"
                                    "\n";

/// Writes `prompt` and reads the answer to it; fails, naming `what`, as `read_answer` does.
std::string ask(std::string_view prompt, std::string_view what) {
    std::cout << prompt << std::flush; // the answer is read past std::cin, which would flush
    return fenu::read_answer(fenu::answer_input(), what);
}

converter find_converter(std::string format) {
    // Only a to z change: the upper-casing of the C locale, whatever the user's locale.
    std::transform(format.begin(), format.end(), format.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    const format_row* row = std::find_if(std::begin(format_table), std::end(format_table),
                                         [&](const format_row& r) { return r.word == format; });
    return row == std::end(format_table) ? nullptr : row->convert;
}

int run_fenu() {
    std::cout << banner;

    std::string input_name = ask("Enter Crystals constraints file name: ", "input file name");
    fenu::file_buffer input(fenu::open_input_file(input_name));
    if (input.file == nullptr) fenu::fail("Error opening " + input_name + " for input.");

    std::string output_name = ask("Enter name of output file: ", "output file name");
    // Opening the input for writing would empty it before a line was read, or, for a pipe,
    // make fenu the writer whose end of input it waits for.
    if (fenu::is_same_file(input.file, output_name))
        fenu::fail("Error opening " + output_name + " for output: it is the input file.");
    fenu::file_buffer output(fenu::open_output_file(output_name));
    if (output.file == nullptr) fenu::fail("Error opening " + output_name + " for output.");

    std::string format = ask("Which format do you want to convert to: gsas, topas: ", "format");
    converter convert = find_converter(format);
    // The output file stays, created or emptied, as it is after an error in a conversion.
    if (convert == nullptr)
        fenu::fail("Error: unknown format " + format + "; choose gsas or topas.");
    std::istream in(&input);
    std::ostream out(&output);
    convert(in, out);

    input.close();
    // Lines lost to a full disk surface here at the latest, when the last buffer is written.
    if (!output.close() || out.bad()) fenu::fail("Error writing " + output_name + ".");
    return 0;
}

} // namespace

// Command-line arguments are ignored: the dialogue is the whole interface.
int main() {
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails, and is reported, instead of killing fenu.
    (void)std::signal(SIGXFSZ, SIG_IGN); // where it cannot be ignored, nothing changes
#endif
    try {
        return run_fenu();
    } catch (const fenu::error& e) {
        fenu::write_error_line(e.what());
    } catch (const std::exception& e) {
        fenu::write_error_line(std::string("fenu: ") + e.what());
    }
    return 1;
}
