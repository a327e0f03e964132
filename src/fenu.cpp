// fenu: the console front end. Asks for the input file, the output file and the format, then
// hands both files to the converter that the format names.
#include "error.hpp"
#include "gsas_output.hpp"
#include "topas_output.hpp"

#include <algorithm>    // std::transform
#include <filesystem>   // std::filesystem::is_directory, equivalent
#include <fstream>      // std::ifstream, std::ofstream
#include <iostream>     // std::cin, std::cout, std::cerr
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <system_error> // std::error_code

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

/// Writes `prompt` and reads one white-space separated word of any length from standard input.
/// Fails, naming `what`, when standard input ends before a word.
std::string read_answer(std::string_view prompt, std::string_view what) {
    std::cout << prompt; // std::cout is tied to std::cin, so the prompt shows before the read
    std::string word;
    if (!(std::cin >> word))
        fenu::fail("Error reading " + std::string(what) + ": standard input ended.");
    return word;
}

bool is_directory(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_directory(name, ec);
}

// True when both names lead to one existing file, whatever path or link leads there.
bool is_same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

int run_fenu() {
    std::cout << banner;

    std::string input_name =
        read_answer("Enter Crystals constraints file name: ", "input file name");
    std::ifstream in;
    // A directory can be opened for reading here, but it holds no text to convert.
    if (!is_directory(input_name)) in.open(input_name);
    if (!in.is_open()) fenu::fail("Error opening " + input_name + " for input.");

    std::string output_name = read_answer("Enter name of output file: ", "output file name");
    // Opening the input for writing would empty it before a line was read.
    if (is_same_file(input_name, output_name))
        fenu::fail("Error opening " + output_name + " for output: it is the input file.");
    std::ofstream out(output_name);
    if (!out.is_open()) fenu::fail("Error opening " + output_name + " for output.");

    std::string format =
        read_answer("Which format do you want to convert to: gsas, topas: ", "format");
    // Only a to z change: the upper-casing of the C locale, whatever the user's locale.
    std::transform(format.begin(), format.end(), format.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    for (const format_row& row : format_table)
        if (row.word == format) row.convert(in, out);

    in.close();
    out.close();
    // Lines lost to a full disk surface here at the latest, when the last buffer is written.
    if (out.fail()) fenu::fail("Error writing " + output_name + ".");
    return 0;
}

} // namespace

// Command-line arguments are ignored: the dialogue is the whole interface.
int main() {
    try {
        return run_fenu();
    } catch (const fenu::error& e) {
        std::cerr << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "fenu: " << e.what() << '\n';
    }
    return 1;
}
