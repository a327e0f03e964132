// fenu: the console front end. Asks for the input file, the output file and the format, then
// hands both files to the converter that the format names.
#include "console.hpp"
#include "error.hpp"
#include "files.hpp"
#include "formats.hpp"

#include <cstdio>      // std::fputs, stderr
#include <cstdlib>     // std::malloc, std::free
#include <iostream>    // std::cout
#include <istream>     // std::istream
#include <new>         // std::bad_alloc, std::set_new_handler
#include <optional>    // std::optional
#include <ostream>     // std::ostream
#include <string>      // std::string
#include <string_view> // std::string_view
#include <vector>      // std::vector

namespace {

constexpr std::string_view banner = "\n"
                                    "********************************************\n"
                                    "*                FENU V1.0                 *\n"
                                    "*  Crystals to GSAS constraints converter  *\n"
                                    "*                                          *\n"
                                    "*                                          *\n"
                                    "********************************************\n"
                                    "\n";

/// Writes `text` to standard output, and fails when it cannot: a dialogue that nobody sees is
/// ended before any file is touched.
void say(std::string_view text) {
    std::cout << text << std::flush; // the answer is read past std::cin, which would flush
    if (!std::cout) fenu::fail("Error writing standard output.");
}

/// Writes `prompt` and reads the answer to it; fails, naming `what`, as `read_answer` does.
std::string ask(std::string_view prompt, std::string_view what) {
    say(prompt);
    return fenu::read_answer(fenu::answer_input(), what);
}

/// Fails with "Error opening NAME for input.", and the cause where the system tells it.
[[noreturn]] void fail_opening_input(const std::string& name) {
    const std::string why = fenu::why_not_readable(name);
    fenu::fail("Error opening " + fenu::shown_name(name) + " for input" +
               (why.empty() ? "" : ": " + why) + ".");
}

/// What `file` holds from here on: for fenu's own standard input, what the answers left of it.
std::streambuf& source_of(fenu::file_buffer& file) {
    if (fenu::is_standard_input(file.file)) return fenu::rest_of_standard_input();
    return file;
}

/// Reads the atom list of the phase (0 for the only one) from the GSAS experiment file that
/// `format` names, and its records for a form that copies it.
/// Fails when it cannot be opened, or is the input or the output, which reading it would use up
/// or spoil, or as `read_gsas_experiment` does.
fenu::gsas_experiment read_experiment(const fenu::format_answer& format, fenu::file_buffer& input,
                                      const std::string& output_name) {
    const std::string& name = format.experiment_file;
    fenu::file_buffer file(fenu::open_input_file(name));
    if (file.file == nullptr) fail_opening_input(name);
    if (fenu::is_same_file(file.file, output_name))
        fenu::fail("Error opening " + fenu::shown_name(name) +
                   " for input: it is the output file.");
    if (fenu::is_same_file(input.file, name))
        fenu::fail("Error opening " + fenu::shown_name(name) +
                   " for input: it is the restraints file.");
    std::istream in(&source_of(file));
    return fenu::read_gsas_experiment(in, fenu::shown_name(name), format.phase, format.word,
                                      format.row->copies_experiment);
}

int run_fenu() {
    say(banner);

    std::string input_name = ask("Enter Crystals constraints file name: ", "input file name");
    fenu::file_buffer input(fenu::open_input_file(input_name));
    if (input.file == nullptr) fail_opening_input(input_name);

    std::string output_name = ask("Enter name of output file: ", "output file name");
    const std::string output_shown = fenu::shown_name(output_name); // as messages show it
    // Opening the input for writing would empty it before a line was read, or, for a pipe,
    // make fenu the writer whose end of input it waits for.
    if (fenu::is_same_file(input.file, output_name))
        fenu::fail("Error opening " + output_shown + " for output: it is the input file.");
    if (std::string_view stream = fenu::standard_stream_of(output_name); !stream.empty())
        fenu::fail("Error opening " + output_shown + " for output: it is fenu's " +
                   std::string(stream) + ".");
    const fenu::output_file opened = fenu::open_output_file(output_name);
    // A lock, or on Windows a share mode, that fenu did not take: any program may hold it.
    if (opened.in_use)
        fenu::fail("Error opening " + output_shown + " for output: another program is writing it.");
    fenu::file_buffer output(opened.file, opened.crlf);
    if (output.file == nullptr) fenu::fail("Error opening " + output_shown + " for output.");
    if (opened.created) fenu::remove_output_at_interrupt(output_name, opened);

    std::optional<fenu::gsas_experiment> experiment;
    const fenu::format_answer format = [&] {
        try {
            say(fenu::format_prompt());
            // The format's line is the last of the answers, so an input that follows them on
            // standard input begins on the next line. It holds the format, and for gsas an
            // experiment file and a phase: a fourth word is read so that it can be refused.
            fenu::format_answer answer =
                fenu::read_format_answer(fenu::read_answer_line(fenu::answer_input(), "format", 4));
            if (!answer.experiment_file.empty())
                experiment = read_experiment(answer, input, output_name);
            return answer;
        } catch (const fenu::error&) {
            // A run that fails before the conversion leaves no file behind that it made.
            fenu::keep_output_at_interrupt();
            if (opened.created && output.close()) (void)fenu::remove_file(output_name);
            throw;
        }
    }();
    fenu::keep_output_at_interrupt();
    if (format.row->copies_experiment) output.crlf = true;
    // Until here an existing output keeps what it holds: a typo in the format, or no answer to
    // it, or a fault in the experiment file, must not cost the user a finished conversion.
    if (!fenu::empty_file(output.file))
        fenu::fail("Error opening " + output_shown + " for output.");
    std::istream in(&source_of(input));
    std::ostream out(&output);
    const std::string write_failed = "Error writing " + output_shown + ".";
    try {
        if (experiment)
            format.row->convert_with_experiment(in, out, *experiment);
        else
            format.row->convert(in, out);
    } catch (const fenu::write_error&) {
        fenu::fail(write_failed);
    } catch (const fenu::error& e) {
        // The lines before the failure were handed to the file as the conversion ended; when
        // even they did not reach it, the one line says so too.
        if (!output.close()) fenu::fail(std::string(e.what()) + " " + write_failed);
        throw;
    }
    input.close();
    // A write that the system deferred surfaces when the file is closed.
    if (!output.close()) fenu::fail(write_failed);
    return 0;
}

// Memory set aside at the start and given back when memory runs out, so that the error can
// still be thrown, caught and reported.
constexpr std::size_t reserve_size = std::size_t{256} * 1024;
void* reserve = nullptr;

void give_back_reserve() {
    if (reserve == nullptr) throw std::bad_alloc();
    std::free(reserve);
    reserve = nullptr; // the allocation is tried again, and fails again if it was large
}

const char* const out_of_memory = "Error: out of memory.\n";

} // namespace

// Command-line arguments are ignored: the dialogue is the whole interface.
int main() {
    reserve = std::malloc(reserve_size); // NOLINT(cppcoreguidelines-no-malloc): freed above
    if (reserve == nullptr) {
        (void)std::fputs(out_of_memory, stderr);
        return 1;
    }
    std::set_new_handler(give_back_reserve);
    fenu::prepare_console();
    int status = 1;
    try {
        status = run_fenu();
    } catch (const std::bad_alloc&) {
        // Written as it stands: there may be no memory to make a message of.
        (void)std::fputs(out_of_memory, stderr);
    } catch (const fenu::error& e) {
        fenu::write_error_line(e.what());
    } catch (const std::exception& e) {
        fenu::write_error_line("fenu: " + std::string(e.what()));
    }
    fenu::end_console();
    return status;
}
