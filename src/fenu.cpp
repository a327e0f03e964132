// SPDX-License-Identifier: MIT
// fenu: the console front end. Asks for the input file, the output file and the format, then
// hands both files to the converter that the format names.
#include "cif_atoms.hpp" // read_cif_atoms
#include "console.hpp"
#include "error.hpp"
#include "files.hpp"
#include "formats.hpp"
#include "line_input.hpp" // why_no_restraints_file

#include <cstdio>      // std::fputs, std::fread, stderr
#include <cstdlib>     // std::malloc, std::free
#include <iostream>    // std::cout
#include <istream>     // std::istream
#include <new>         // std::bad_alloc, std::set_new_handler
#include <optional>    // std::optional
#include <ostream>     // std::ostream
#include <sstream>     // std::istringstream
#include <string>      // std::string
#include <string_view> // std::string_view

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
    fenu::fail("Error opening ", fenu::shown_name(name), " for input", why.empty() ? "" : ": ", why,
               ".");
}

/// Opens the file named `name` for reading, held shared so that no program that locks may write
/// it meanwhile. Fails when it cannot be opened, or another program is writing it.
fenu::file_buffer open_input(const std::string& name, bool hold = true) {
    std::FILE* file = fenu::open_input_file(name);
    if (file == nullptr) fail_opening_input(name);
    if (hold && !fenu::hold_shared(file, name)) {
        (void)std::fclose(file);
        fenu::fail("Error opening ", fenu::shown_name(name),
                   " for input: another program is writing it.");
    }
    return fenu::file_buffer(file);
}

/// Whether `file` and the file that `name` leads to are one; fails with `refusal` when the
/// system cannot tell, since writing the one might then destroy the other.
bool is_same(std::FILE* file, const std::string& name, const std::string& refusal) {
    std::string why;
    const fenu::sameness same = fenu::same_file(file, name, why);
    if (same == fenu::sameness::unknown) fenu::fail(refusal, " (", why, ").");
    return same == fenu::sameness::same;
}

/// What `file` holds from here on: for fenu's own standard input, what the answers left of it.
std::streambuf& source_of(fenu::file_buffer& file) {
    if (fenu::is_standard_input(file.file)) return fenu::rest_of_standard_input();
    return file;
}

/// Reads the experiment file that `format` names, its atom list of the phase (0 for the only
/// one), and its records for a form that copies it. Fails when it cannot be opened, or is the
/// restraints file, which reading it would use up, or the output of a form that does not copy
/// it, which writing would spoil; or as `read_gsas_experiment` does.
fenu::gsas_experiment read_experiment(const fenu::format_answer& format, fenu::file_buffer& input,
                                      const std::string& output_name) {
    const std::string& name = format.experiment_file;
    const std::string opening = "Error opening " + fenu::shown_name(name) + " for input";
    // fenu holds its output for writing: the experiment file, when it is the output, is read
    // under that hold.
    fenu::file_buffer file = open_input(name, false);
    const bool is_output = is_same(file.file, output_name,
                                   opening + ": fenu cannot tell whether it is the output file");
    if (is_output && !format.row->copies_experiment)
        fenu::fail(opening, ": it is the output file.");
    if (!is_output && !fenu::hold_shared(file.file, name))
        fenu::fail(opening, ": another program is writing it.");
    if (is_same(input.file, name, opening + ": fenu cannot tell whether it is the restraints file"))
        fenu::fail(opening, ": it is the restraints file.");
    std::istream in(&source_of(file));
    if (!format.row->reads_cif)
        return fenu::read_gsas_experiment(in, fenu::shown_name(name), format.phase, format.word,
                                          format.row->copies_experiment);
    // An experiment file, or else a CIF: told by the first record.
    std::string text;
    try {
        text = fenu::read_start(source_of(file), fenu::max_experiment_size + 1);
    } catch (const fenu::read_error&) {
        fenu::fail("Error reading ", fenu::shown_name(name), ".");
    }
    if (text.size() > fenu::max_experiment_size)
        fenu::fail("Error reading ", fenu::shown_name(name),
                   ": it is larger than 1 GiB, which no "
                   "structure file is.");
    if (text.compare(0, 12, "     VERSION") == 0) {
        std::istringstream records(text);
        return fenu::read_gsas_experiment(records, fenu::shown_name(name), format.phase,
                                          format.word);
    }
    fenu::gsas_experiment structure;
    structure.atoms = fenu::read_cif_atoms(text, fenu::shown_name(name), format.phase, format.word);
    return structure;
}

/// Writes on standard error what the conversion of `input_name` passed over.
void tell(const fenu::conversion_summary& summary, const std::string& input_name) {
    if (!summary.any_dist)
        fenu::write_error_line("Note: " + fenu::shown_name(input_name) +
                               (summary.takes_angles ? " holds no DIST or ANGLES restraints."
                                                     : " holds no DIST restraints."));
    if (!summary.note.empty()) fenu::write_error_line(summary.note);
}

/// True when the file named `name` begins as a GSAS experiment file, with "     VERSION".
bool is_experiment_file(const std::string& name) {
    std::FILE* file = fenu::open_input_file(name);
    if (file == nullptr) return false;
    char start[12] = {};
    const bool version = std::fread(start, 1, sizeof start, file) == sizeof start &&
                         std::string_view(start, sizeof start) == "     VERSION";
    (void)std::fclose(file);
    return version;
}

/// The name under which GSAS keeps the experiment file `name` when it writes a new one, with the
/// number `number` (1 to 255): NAME.O01, ..., NAME.OFF, NAME its name without its extension.
std::string backup_name(const std::string& name, int number) {
    const std::size_t folder = name.find_last_of(fenu::folder_separators);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (folder != std::string::npos && dot < folder) ||
        dot == (folder == std::string::npos ? 0 : folder + 1))
        dot = name.size();
    const char hex[] = "0123456789ABCDEF";
    return name.substr(0, dot) + ".O" + hex[number >> 4] + hex[number & 15];
}

/// Replaces the output named `output_name`, held open as `output`, with `replacement`, which is
/// whole; an experiment file that it was is kept as GSAS keeps its own, under NAME.Onn, nn one
/// past the highest number that its NAME.Onn files take, or the lowest free one past 0xFF.
void replace_output(const fenu::replacement_file& replacement, const std::string& output_name,
                    fenu::file_buffer& output, bool keep_earlier, const std::string& output_shown) {
    std::string why;
    if (!keep_earlier) {
        if (fenu::put_in_place(replacement, "", output, why) == fenu::placing::done) return;
    } else {
        int highest = 0;
        for (int number = 1; number <= 0xFF; ++number)
            if (fenu::name_is_taken(backup_name(output_name, number))) highest = number;
        for (int tried = 0; tried < 0xFF; ++tried) {
            const int number = highest < 0xFF ? highest + 1 + tried : 1 + tried;
            if (number > 0xFF) break;
            const std::string backup = backup_name(output_name, number);
            if (highest == 0xFF && fenu::name_is_taken(backup)) continue;
            const fenu::placing placed = fenu::put_in_place(replacement, backup, output, why);
            if (placed == fenu::placing::done) return;
            if (placed == fenu::placing::failed) break;
        }
        if (why.empty())
            why = "every name from " + backup_name(output_name, 1) + " to " +
                  backup_name(output_name, 0xFF) + " is taken, to keep the earlier file under";
    }
    (void)fenu::remove_file(replacement.name);
    fenu::fail("Error writing ", output_shown, ": the new file could not take its name (", why,
               "); ", fenu::shown_name(output_name), " is as it was.");
}

// How much of the input is looked at before the output is touched, to tell what is no restraints
// file: as much as the reader's first read takes.
constexpr std::size_t sniffed_size = std::size_t{16} * 1024;

int run_fenu() {
    say(banner);

    std::string input_name = ask("Enter Crystals constraints file name: ", "input file name");
    fenu::file_buffer input = open_input(input_name);

    std::string output_name = ask("Enter name of output file: ", "output file name");
    const std::string output_shown = fenu::shown_name(output_name); // as messages show it
    const std::string opening = "Error opening " + output_shown + " for output";
    // Opening the input for writing would empty it before a line was read, or, for a pipe,
    // make fenu the writer whose end of input it waits for.
    if (is_same(input.file, output_name,
                opening + ": fenu cannot tell whether it is the input file"))
        fenu::fail(opening, ": it is the input file.");
    if (std::string_view stream = fenu::standard_stream_of(output_name); !stream.empty()) {
        if (stream == "unknown")
            fenu::fail(opening, ": fenu cannot tell whether it is one of its standard streams.");
        fenu::fail(opening, ": it is fenu's ", stream, ".");
    }
    const fenu::output_file opened = fenu::open_output_file(output_name);
    // A lock, or on Windows a share mode, that fenu did not take: any program may hold it.
    if (opened.in_use) fenu::fail(opening, ": another program is writing it.");
    if (opened.file == nullptr)
        fenu::fail(opening, opened.why.empty() ? "" : ": ", opened.why, ".");
    fenu::file_buffer output(opened.file, opened.crlf);
    if (opened.created) fenu::remove_at_interrupt(output_name);
    // A run that fails before its output is whole leaves no file behind that it made.
    auto remove_created = [&] {
        fenu::keep_files_at_interrupt();
        if (opened.created && output.close()) (void)fenu::remove_file(output_name);
    };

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
        } catch (...) {
            remove_created();
            throw;
        }
    }();
    // The input's start tells a file that is no restraints file, named by a slip, before the
    // output is touched.
    std::streambuf& rest = source_of(input);
    std::string start = [&] {
        try {
            std::string bytes;
            try {
                bytes = fenu::read_start(rest, sniffed_size);
            } catch (const fenu::read_error&) {
                fenu::fail("Error reading ", fenu::shown_name(input_name), ".");
            }
            const std::string_view why = fenu::why_no_restraints_file(bytes);
            if (!why.empty())
                fenu::fail("Error reading ", fenu::shown_name(input_name), ": ", why, ".");
            return bytes;
        } catch (...) {
            remove_created();
            throw;
        }
    }();
    // Until here an existing output keeps what it holds: a typo in the format, or no answer to
    // it, or a fault in the experiment file, must not cost the user a finished conversion.
    const bool replaces_experiment =
        !opened.created && opened.regular && is_experiment_file(output_name);
    fenu::replayed_buffer replayed(std::move(start), rest);
    std::istream in(&replayed);
    const std::string write_failed = "Error writing " + output_shown + ".";

    if (format.row->copies_experiment && opened.regular) {
        // The copy is written beside the output and takes its name once it is whole: a run
        // that fails or is interrupted leaves the output as it was, and no experiment file is
        // ever half written.
        const fenu::replacement_file replacement = fenu::make_replacement(output_name, opened.file);
        if (replacement.file == nullptr) {
            remove_created();
            fenu::fail(opening, ": no new file can be made in its folder.");
        }
        fenu::remove_at_interrupt(replacement.name);
        // The copy writes GSAS's CR LF itself, on every system.
        fenu::file_buffer copy(replacement.file, false);
        fenu::conversion_summary summary;
        try {
            std::ostream out(&copy);
            summary = format.row->convert_with_experiment(in, out, *experiment);
            if (!copy.close()) fenu::fail(write_failed);
        } catch (...) {
            (void)copy.close();
            (void)fenu::remove_file(replacement.name);
            remove_created();
            try {
                throw;
            } catch (const fenu::write_error&) {
                fenu::fail(write_failed);
            }
        }
        input.close();
        replace_output(replacement, output_name, output, replaces_experiment, output_shown);
        (void)output.close(); // nothing was written through it
        tell(summary, input_name);
        return 0;
    }

    fenu::keep_files_at_interrupt();
    if (replaces_experiment && !format.row->copies_experiment)
        fenu::fail(opening, ": it is a GSAS experiment file, which the ", format.word,
                   " form would replace; name another output file.");
    if (format.row->copies_experiment) output.crlf = false; // it writes GSAS's CR LF itself
    if (!fenu::empty_file(output.file)) fenu::fail(opening, ".");
    std::ostream out(&output);
    fenu::conversion_summary summary;
    try {
        if (experiment)
            summary = format.row->convert_with_experiment(in, out, *experiment);
        else
            summary = format.row->convert(in, out);
    } catch (const fenu::write_error&) {
        fenu::fail(write_failed);
    } catch (const fenu::error& e) {
        // The lines before the failure were handed to the file as the conversion ended; when
        // even they did not reach it, the one line says so too.
        if (!output.close()) fenu::fail(e.what(), " ", write_failed);
        throw;
    }
    input.close();
    // A write that the system deferred surfaces when the file is closed.
    if (!output.close()) fenu::fail(write_failed);
    tell(summary, input_name);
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
    } catch (const fenu::restraint_fault& e) {
        fenu::write_error_line(e.what());
        if (!e.note.empty()) fenu::write_error_line(e.note);
    } catch (const fenu::error& e) {
        fenu::write_error_line(e.what());
    } catch (const std::exception& e) {
        fenu::write_error_line("fenu: " + std::string(e.what()));
    }
    fenu::end_console();
    return status;
}
