// SPDX-License-Identifier: MIT
// Runs the built fenu with answers on standard input and checks all that it produces: standard
// output byte for byte, standard error, the exit status and the output file.
//
// FENU_TEST_PROGRAM names another build to run instead, and FENU_TEST_LAUNCHER a program to run
// it with: FENU_TEST_PROGRAM=fenu.exe FENU_TEST_LAUNCHER=wine runs these cases against the
// Windows build. A Windows program writes text with CR LF line ends: the checks then take
// exactly that, and skip the cases that only a POSIX system can set up.
#include "formats.hpp"
#include "plain_rendering.hpp"
#include "worked_example.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>        // O_RDONLY, O_WRONLY, O_CREAT, O_TRUNC, O_NONBLOCK
#include <signal.h>       // kill, SIGKILL, sigaction, sigset_t
#include <spawn.h>        // posix_spawn, posix_spawnattr_setsigdefault
#include <sys/file.h>     // flock
#include <sys/resource.h> // rusage
#include <sys/socket.h>   // socketpair
#include <sys/stat.h>     // mkfifo
#include <sys/wait.h>     // wait4
#include <unistd.h>       // mkdtemp, write, close, pipe2

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string banner = "\n"
                           "********************************************\n"
                           "*                FENU V1.0                 *\n"
                           "*  Crystals to GSAS constraints converter  *\n"
                           "*                                          *\n"
                           "*                                          *\n"
                           "********************************************\n"
                           "\n";
const std::string input_prompt = "Enter Crystals constraints file name: ";
const std::string output_prompt = "Enter name of output file: ";
const std::string format_prompt = fenu::format_prompt();
const std::string dialogue = banner + input_prompt + output_prompt + format_prompt;

using fenu::test::example;
using fenu::test::example_gsas;
using fenu::test::example_topas;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

const std::string program = environment("FENU_TEST_PROGRAM").empty()
                                ? std::string(FENU_PROGRAM)
                                : environment("FENU_TEST_PROGRAM");
const std::string launcher = environment("FENU_TEST_LAUNCHER");
const bool windows = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;

/// Text as the program wrote it, with its line ends made LF: on Windows each must be CR LF.
std::string as_written(std::string text) {
    if (!windows) return text;
    std::string lf;
    std::size_t bare = 0; // line feeds without a carriage return before them
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        lf += text[i];
    }
    EXPECT_EQ(bare, 0u) << "line ends without CR in: " << text.substr(0, 200);
    return lf;
}

struct run_result {
    int status = -1; // exit status, or minus the signal that ended the program
    std::string out, err;
    long peak_kib = 0; // peak resident memory
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string read_output(const fs::path& path) {
    return as_written(read_file(path));
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct run_options {
    std::vector<std::string> args;   ///< fenu's command line
    std::vector<std::string> prefix; ///< a command that runs fenu, as `sh -c 'ulimit ...'`
    std::string input;               ///< standard input's file, if not the answers
    int input_descriptor = -1;       ///< standard input's descriptor, if not a file
    int output_descriptor = -1;      ///< standard output's descriptor, if not a file
    /// Waits this long at the most for fenu to end, then kills it.
    std::chrono::seconds timeout = std::chrono::seconds(120);
};

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fenu-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        work = root / "work";
        fs::create_directory(work);
        write_file(work / "in.dat", example);
    }
    void TearDown() override { fs::remove_all(root); }

    /// Starts fenu in `work` with `answers` as its standard input; `finish` waits for it.
    pid_t start(const std::string& answers, const run_options& options) {
        const fs::path in = root / "stdin", out = root / "stdout", err = root / "stderr";
        write_file(in, answers);
        const std::string input = options.input.empty() ? in.string() : options.input;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (options.input_descriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, options.input_descriptor, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        if (options.output_descriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, options.output_descriptor, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        std::vector<std::string> words = options.prefix;
        if (!launcher.empty()) words.push_back(launcher);
        words.push_back(program);
        words.insert(words.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // The interrupts at their default, as a terminal's job has them, even where these tests
        // run from a shell's background job, which starts with SIGINT ignored (fenu keeps an
        // ignored signal ignored).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << words[0];
            return 0;
        }
        return pid;
    }

    /// Waits for the fenu that `start` started, killing it after `timeout`, and collects what it
    /// produced.
    run_result finish(pid_t pid, std::chrono::seconds timeout) {
        run_result result;
        if (pid == 0) return result;
        int status = 0;
        rusage usage{};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "fenu did not end within " << timeout.count() << " s";
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        result.peak_kib = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        result.out = as_written(read_file(root / "stdout"));
        result.err = as_written(read_file(root / "stderr"));
        return result;
    }

    /// Runs fenu in `work` with `answers` as its standard input.
    run_result run(const std::string& answers, const run_options& options = {}) {
        return finish(start(answers, options), options.timeout);
    }

    /// Checks a failed run: exit status 1, `message` alone on standard error, one line, and the
    /// input file as it was.
    void expect_fault(const run_result& r, const std::string& message, const std::string& what) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, message) << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what;
        EXPECT_EQ(read_file(work / "in.dat"), example) << what;
    }

    fs::path root, work;
};

TEST_F(Program, ConvertsToGsasAfterTheThreeQuestions) {
    run_result r = run("in.dat\nout.txt\ngsas\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dialogue);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_output(work / "out.txt"), example_gsas);
    EXPECT_EQ(read_file(work / "in.dat"), example);
}

TEST_F(Program, TakesAllThreeAnswersFromOneLine) {
    run_result r = run("  in.dat\tout.txt   topas");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dialogue); // each prompt still written, one after the other
    EXPECT_EQ(read_output(work / "out.txt"), example_topas);
}

TEST_F(Program, IgnoresCommandLineArguments) {
    run_options options;
    options.args = {"--help", "other.dat"};
    run_result r = run("in.dat out.txt gsas\n", options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dialogue);
    EXPECT_EQ(read_output(work / "out.txt"), example_gsas);
}

TEST_F(Program, SelectsTheConverterByTheFormatWordInAnyCase) {
    struct {
        const char* word;
        const std::string& output;
    } formats[] = {
        {"gsas", example_gsas},   {"Gsas", example_gsas},   {"GSAS", example_gsas},
        {"topas", example_topas}, {"TOPAS", example_topas}, {"ToPaS", example_topas},
    };
    for (const auto& f : formats) {
        run_result r = run(std::string("in.dat out.txt ") + f.word + "\n");
        EXPECT_EQ(r.status, 0) << f.word;
        EXPECT_EQ(r.out, dialogue) << f.word;
        EXPECT_EQ(r.err, "") << f.word;
        EXPECT_EQ(read_output(work / "out.txt"), f.output) << f.word;
    }
}

TEST_F(Program, RefusesAFormatWordWithNoConverter) {
    const std::string long_word(4000, 'g');
    for (const std::string& word :
         {std::string("gass"), std::string("GSAS3"), std::string("gsas,"), std::string("g"),
          std::string("gsa"), std::string("topas2"), long_word}) {
        write_file(work / "out.txt", "old contents");
        run_result r = run("in.dat out.txt " + word + "\n");
        expect_fault(r,
                     "Error: unknown format " + word + "; choose " + fenu::format_choices() + ".\n",
                     word);
        EXPECT_EQ(r.out, dialogue) << word;
        // A typo costs the user nothing: the output keeps what it held.
        EXPECT_EQ(read_file(work / "out.txt"), "old contents") << word;
    }
    // A control character of an answer is shown as the atoms' are, and reaches no terminal.
    expect_fault(run("in.dat out.txt gs\x1b[2Jas\n"),
                 "Error: unknown format gs\\x1B[2Jas; choose " + fenu::format_choices() + ".\n",
                 "an escape");
    // A missing output, created at the second answer, is removed again when the run fails
    // before the conversion: at the format, its end, or the experiment file.
    for (const char* format : {"gass", "gsas missing.EXP", "exp"}) {
        run_result r = run("in.dat new.txt " + std::string(format) + "\n");
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_FALSE(fs::exists(work / "new.txt")) << format;
    }
    run_result r = run("in.dat new.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(work / "new.txt"));
}

// An existing output keeps its contents, byte for byte, until a converter starts: at every other
// end of the third question too, an interrupt among them.
TEST_F(Program, KeepsAnExistingOutputUntilAConversionStarts) {
    const std::string finished = "I 1.540000 0.010000 1 2\r\nY\r\n(a finished conversion)";
    for (const char* answers : {"in.dat out.txt ''\n", "in.dat out.txt \"gsas\n",
                                "in.dat out.txt\n", "in.dat out.txt gasa\n"}) {
        write_file(work / "out.txt", finished);
        run_result r = run(answers);
        EXPECT_EQ(r.status, 1) << answers;
        EXPECT_EQ(read_file(work / "out.txt"), finished) << answers;
    }
    // A carriage return ends the answers at once: a program that answers and then waits for
    // fenu to finish is not kept waiting for a line feed.
    if (!windows) {
        const fs::path open_fifo = root / "held.fifo";
        ASSERT_EQ(mkfifo(open_fifo.c_str(), 0600), 0);
        run_options held;
        held.input = open_fifo.string();
        held.timeout = std::chrono::seconds(20);
        int answers = open(open_fifo.c_str(), O_RDWR);
        ASSERT_GE(answers, 0);
        pid_t answered = start("", held);
        const std::string line = "in.dat cr.txt topas\r";
        EXPECT_EQ(write(answers, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        run_result done = finish(answered, held.timeout);
        close(answers);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(read_output(work / "cr.txt"), example_topas);
    }
    // Ctrl-C at the third question: the answers come through a pipe that is held open. (Wine
    // hands the SIGINT on as Ctrl-C, which ends fenu with STATUS_CONTROL_C_EXIT.)
    write_file(work / "out.txt", finished);
    const fs::path fifo = root / "answers.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_options options;
    options.input = fifo.string();
    options.timeout = std::chrono::seconds(20);
    // Held open for writing before fenu starts, so that its opening of the other end, on the
    // way to starting it, does not wait.
    int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // Two answers, then Ctrl-C once the format is asked for.
    auto interrupted = [&](const std::string& two_answers, const fs::path& output) {
        pid_t pid = start("", options);
        EXPECT_EQ(write(writer, two_answers.data(), two_answers.size()),
                  static_cast<ssize_t>(two_answers.size()));
        for (int i = 0;
             i < 5000 && read_file(root / "stdout").find(format_prompt) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(fs::exists(output));
        kill(pid, SIGINT);
        return finish(pid, options.timeout);
    };
    run_result r = interrupted("in.dat out.txt\n", work / "out.txt");
    // On Windows, the low byte of STATUS_CONTROL_C_EXIT (0xC000013A) is what a POSIX parent sees.
    EXPECT_EQ(r.status, windows ? 0x3A : -SIGINT);
    EXPECT_EQ(r.out, dialogue);
    EXPECT_EQ(read_file(work / "out.txt"), finished);
    // A new output that fenu made is removed again, and the interrupt ends fenu all the same.
    r = interrupted("in.dat new.txt\n", work / "new.txt");
    close(writer);
    EXPECT_EQ(r.status, windows ? 0x3A : -SIGINT);
    EXPECT_FALSE(fs::exists(work / "new.txt"));
}

// A name pasted in quotes, as Windows and Linux desktops paste the path of a dropped file, may
// hold spaces; the quotes are no part of it.
TEST_F(Program, TakesQuotedAnswersWithSpaces) {
    write_file(work / "my restraints.dat", example);
    struct {
        std::string answers, output_name, output;
    } cases[] = {
        {"\"my restraints.dat\" \"out file.txt\" gsas\n", "out file.txt", example_gsas},
        {"'my restraints.dat'\n'out file.txt'\ntopas\n", "out file.txt", example_topas},
        {"\"my restraints.dat\"\tout.txt \"TOPAS\"\n", "out.txt", example_topas},
        {"'my restraints.dat' \"it's here.txt\" gsas\n", "it's here.txt", example_gsas},
    };
    for (const auto& c : cases) {
        run_result r = run(c.answers);
        EXPECT_EQ(r.status, 0) << c.answers;
        EXPECT_EQ(r.err, "") << c.answers;
        EXPECT_EQ(r.out, dialogue) << c.answers;
        EXPECT_EQ(read_output(work / c.output_name), c.output) << c.answers;
        fs::remove(work / c.output_name);
    }
}

// Elsewhere than on Windows an answer is read as a POSIX shell reads a word, without expanding
// anything: names as a shell user types them and as terminals paste them.
TEST_F(Program, ReadsAnswersAsAShellReadsWords) {
    if (windows) GTEST_SKIP() << "on Windows a backslash separates folders";
    write_file(work / "O'Brien data.dat", example);
    write_file(work / "my restraints.dat", example);
    struct {
        std::string answers, output_name, output;
    } cases[] = {
        {"my\\ restraints.dat my\\ output.txt gsas\n", "my output.txt", example_gsas},
        {"'O'\\''Brien data.dat' out.txt topas\n", "out.txt", example_topas},
        {"\"O'Brien\"' 'data.dat \"say \\\"hi\\\".txt\" g's'as\n", "say \"hi\".txt", example_gsas},
        {"\"my restraints.dat\"out.txt gsas\n", "", ""}, // one word: no such input
        {"in.dat \"back\\slash\\\\.txt\" gsas\n", "back\\slash\\.txt", example_gsas},
        {"in.dat out\\\n.txt topas\n", "out.txt", example_topas}, // a line end escaped goes
    };
    for (const auto& c : cases) {
        run_result r = run(c.answers);
        if (c.output_name.empty()) {
            expect_fault(
                r, "Error opening my restraints.datout.txt for input: there is no such file.\n",
                c.answers);
            continue;
        }
        EXPECT_EQ(r.status, 0) << c.answers;
        EXPECT_EQ(r.err, "") << c.answers;
        EXPECT_EQ(read_output(work / c.output_name), c.output) << c.answers;
        fs::remove(work / c.output_name);
    }
}

// What follows the answers in a pipe is left there: it may be the input, named /dev/stdin.
TEST_F(Program, ReadsAnInputThatFollowsTheAnswersInAPipe) {
    if (windows) GTEST_SKIP() << "no /dev/stdin on Windows";
    run_options piped;
    piped.prefix = {"/bin/sh", "-c", "cat | exec \"$@\"", "sh"};
    run_result r = run("/dev/stdin out.txt gsas\n" + example, piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_output(work / "out.txt"), example_gsas);
}

// What follows the answers to an input that is a file is left in the pipe for what runs next,
// on Windows too.
TEST_F(Program, LeavesWhatFollowsTheAnswersInAPipe) {
    run_options then_cat;
    then_cat.prefix = {"/bin/sh", "-c", "cat | { \"$@\"; cat; }", "sh"};
    // With the line end that fenu's own output has, since cat hands it on as it is.
    const std::string next = std::string("for the next program") + (windows ? "\r\n" : "\n");
    run_result r = run("in.dat next.txt topas\n" + next, then_cat);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dialogue + "for the next program\n");
    EXPECT_EQ(read_output(work / "next.txt"), example_topas);
}

TEST_F(Program, RefusesItsOwnStandardStreamsAsTheOutput) {
    // Wine gives the streams that a Unix shell opens no file id; cmd's are checked below.
    if (windows) GTEST_SKIP() << "streams opened by a Unix shell";
    // Standard output is the file root/stdout, and standard input a pipe.
    run_options piped;
    piped.prefix = {"/bin/sh", "-c", "cat | exec \"$@\"", "sh"};
    struct {
        std::string answers, message;
    } cases[] = {
        {"in.dat ../stdout gsas\n",
         "Error opening ../stdout for output: it is fenu's standard output.\n"},
        {"in.dat ../stderr gsas\n",
         "Error opening ../stderr for output: it is fenu's standard error.\n"},
        {"in.dat /dev/stdin gsas\n",
         "Error opening /dev/stdin for output: it is fenu's standard input.\n"},
    };
    for (const auto& c : cases) {
        run_result r = run(c.answers, piped);
        EXPECT_EQ(r.status, 1) << c.answers;
        EXPECT_EQ(r.err, c.message) << c.answers;
        EXPECT_EQ(r.out, dialogue.substr(0, dialogue.size() - format_prompt.size())) << c.answers;
    }
    // A device is no stream's own.
    run_result r = run("in.dat /dev/null gsas\n", piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// On Windows, the file that cmd's "> out.txt" or "2> err.txt" makes fenu's standard output or
// error, in a share mode that fenu's own would refuse as a file another program writes.
TEST_F(Program, RefusesTheFilesCmdMadeItsStandardStreams) {
    if (!windows || launcher != "wine")
        GTEST_SKIP() << "this test runs the Windows build under Wine only, where cmd.exe makes "
                        "the standard streams";
    write_file(work / "to-out.txt", "in.dat out.txt gsas\r\n");
    write_file(work / "to-err.txt", "in.dat err.txt gsas\r\n");
    // A run that converted would end the script with status 9.
    run_options through_cmd;
    through_cmd.prefix = {
        "/bin/sh", "-c",
        "fenu=$(winepath -w \"$2\") && \"$1\" cmd /c \"$fenu < to-out.txt > out.txt\" && exit 9;"
        "\"$1\" cmd /c \"$fenu < to-err.txt 2> err.txt\" && exit 9; exit 1",
        "sh"};
    run_result r = run("", through_cmd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error opening out.txt for output: it is fenu's standard output.\n");
    EXPECT_EQ(as_written(read_file(work / "err.txt")),
              "Error opening err.txt for output: it is fenu's standard error.\n");
}

// A quote that closes with a character straight after it: on Windows the quoted answer ends
// there, and the next begins; elsewhere the two parts are one word, as a shell joins them.
TEST_F(Program, ReadsWhatFollowsAClosingQuoteAsTheSystemDoes) {
    run_result r = run("\"in.dat\"out.txt gsas\n");
    if (windows) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_output(work / "out.txt"), example_gsas);
    } else {
        expect_fault(r, "Error opening in.datout.txt for input: there is no such file.\n",
                     "joined");
    }
}

// A socket is one of fenu's own streams too, as standard output and as the answers' source.
TEST_F(Program, RefusesItsOwnStandardStreamsWhenTheyAreSockets) {
    if (windows) GTEST_SKIP() << "streams named by /dev/stdout";
    int out[2], in[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
    run_options to_socket;
    to_socket.output_descriptor = out[1];
    run_result r = run("in.dat /dev/stdout gsas\n", to_socket);
    close(out[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error opening /dev/stdout for output: it is fenu's standard output.\n");
    char dialogue_start[64] = {};
    EXPECT_GT(read(out[0], dialogue_start, sizeof dialogue_start - 1), 0);
    EXPECT_EQ(std::string(dialogue_start).rfind(banner.substr(0, 10), 0), 0u);
    close(out[0]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    const std::string answers = "in.dat /dev/stdin gsas\n";
    ASSERT_EQ(write(in[0], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    run_options from_socket;
    from_socket.input_descriptor = in[1];
    r = run("", from_socket);
    close(in[0]);
    close(in[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error opening /dev/stdin for output: it is fenu's standard input.\n");
}

TEST_F(Program, RefusesAQuoteLeftOpenOrAnEmptyQuotedAnswer) {
    struct {
        std::string answers, message, out;
    } cases[] = {
        {"\"my restraints.dat\nout.txt gsas\n",
         "Error reading input file name: no closing \" on its line.\n", banner + input_prompt},
        {"in.dat 'out.txt gsas", "Error reading output file name: no closing ' on its line.\n",
         banner + input_prompt + output_prompt},
        {"in.dat out.txt \"gsas\r\n", "Error reading format: no closing \" on its line.\n",
         dialogue},
        {"\"\" out.txt gsas\n", "Error reading input file name: the answer is empty.\n",
         banner + input_prompt},
        {"in.dat '' gsas\n", "Error reading output file name: the answer is empty.\n",
         banner + input_prompt + output_prompt},
        // A quote that would close on the next line closes nothing.
        {"\"in.dat\n\" out.txt gsas\n",
         "Error reading input file name: no closing \" on its line.\n", banner + input_prompt},
        {"in.dat 'out.txt\r' gsas\n", "Error reading output file name: no closing ' on its line.\n",
         banner + input_prompt + output_prompt},
        {std::string("in.dat\0zz out.txt gsas\n", 22),
         "Error reading input file name: the answer holds a NUL byte.\n", banner + input_prompt},
    };
    for (const auto& c : cases) {
        run_result r = run(c.answers);
        expect_fault(r, c.message, c.answers);
        EXPECT_EQ(r.out, c.out) << c.answers;
    }
}

// Names outside ASCII, typed or piped in as UTF-8, open the files they name, on Windows too.
TEST_F(Program, OpensFilesWhoseNamesAreNotAscii) {
    write_file(work / "r\xc3\xa9sum\xc3\xa9.dat", example);
    struct {
        std::string answers, output_name, output;
    } cases[] = {
        {"r\xc3\xa9sum\xc3\xa9.dat M\xc3\xbcller.txt gsas\n", "M\xc3\xbcller.txt", example_gsas},
        {"'r\xc3\xa9sum\xc3\xa9.dat' '\xce\xb1 \xe5\x8e\x9f\xe5\xad\x90.txt' topas\n",
         "\xce\xb1 \xe5\x8e\x9f\xe5\xad\x90.txt", example_topas},
    };
    for (const auto& c : cases) {
        run_result r = run(c.answers);
        EXPECT_EQ(r.status, 0) << c.answers;
        EXPECT_EQ(r.err, "") << c.answers;
        EXPECT_EQ(read_output(work / c.output_name), c.output) << c.answers;
    }
    // Messages give the name as it was typed.
    expect_fault(run("caf\xc3\xa9.dat out.txt gsas\n"),
                 "Error opening caf\xc3\xa9.dat for input: there is no such file.\n",
                 "a missing input");
    expect_fault(
        run("r\xc3\xa9sum\xc3\xa9.dat no/d\xc3\xa9j\xc3\xa0/out.txt gsas\n"),
        "Error opening no/d\xc3\xa9j\xc3\xa0/out.txt for output: there is no such folder.\n",
        "a missing folder");
}

// The input is read as bytes on every system: LF, CR LF and a lone CR each end a line, lines are
// read whole and numbered as an editor numbers them, and a Ctrl-Z is data, not the end of the
// file.
TEST_F(Program, ReadsLineEndsTheSameWayOnEverySystem) {
    std::string line = "DIST 1.54,0.01 = C(1) to C(2)";
    line += std::string(100 - line.size(), ' '); // longer than a punched card
    const std::string gsas_pair = "I 1.540000 0.010000 1 2\nY\nY\n";
    const std::string group = "Restraint_N(%, \"C1\", \"C2\", rest000#, 1.540000, 0.010000)\n";
    auto restraint = [&](char size, char index) {
        std::string text = group;
        text[text.find('%')] = size;
        text[text.find('#')] = index;
        return text;
    };
    struct {
        std::string name, input, format;
        std::string err, output;
    } cases[] = {
        {"CR LF", line + "\r\n" + line + "\r\nEND\r\nDIST\r\n", "gsas",
         "Error reading distance and tolerance on line 4.\n", gsas_pair},
        {"CR LF", line + "\r\n" + line + "\r\nEND\r\nDIST\r\n", "topas",
         "Error reading distance and tolerance on line 4.\n", restraint('2', '0')},
        {"CR line ends", line + "\r" + line + "\rEND\rDIST\r", "gsas",
         "Error reading distance and tolerance on line 4.\n", gsas_pair},
        {"CR line ends", line + "\r" + line + "\rEND\rDIST\r", "topas",
         "Error reading distance and tolerance on line 4.\n", restraint('2', '0')},
        {"all three mixed", line + "\r" + line + "\nEND\r\nDIST", "topas",
         "Error reading distance and tolerance on line 4.\n", restraint('2', '0')},
        {"a UTF-8 byte-order mark", "\xef\xbb\xbf" + line + "\r\n" + line + "\r\n", "gsas", "",
         gsas_pair},
        {"a Ctrl-Z in the middle", line + "\r\n\x1a\r\n" + line + "\r\n", "gsas", "",
         "I 1.540000 0.010000 1 2\nY\nY\n"},
        {"a Ctrl-Z in the middle", line + "\r\n\x1a\r\n" + line + "\r\n", "topas", "",
         restraint('1', '0') + restraint('1', '1')},
    };
    for (const auto& c : cases) {
        write_file(work / "ends.dat", c.input);
        run_result r = run("ends.dat out.txt " + c.format + "\n");
        std::string what = c.name + ", " + c.format;
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(read_output(work / "out.txt"), c.output) << what;
    }
}

TEST_F(Program, WritesAnEmptyFileForAnInputWithoutDistLines) {
    write_file(work / "in.dat", "REM no restraints here\nEND\n");
    for (const char* format : {"gsas", "topas"}) {
        write_file(work / "out.txt", "old contents");
        run_result r = run(std::string("in.dat out.txt ") + format + "\n");
        EXPECT_EQ(r.status, 0) << format;
        EXPECT_EQ(r.err, "Note: in.dat holds no DIST restraints.\n") << format;
        EXPECT_EQ(read_output(work / "out.txt"), "") << format;
    }
}

// What converts to nothing says so, and what is passed over is named: the status stays that of
// the conversion.
TEST_F(Program, SaysWhatItPassedOver) {
    write_file(work / "list.dat",
               "\\LIST 16\nDIST 1.54,0.01 = C(1) TO C(2)\n"
               "ANGLE 109.5,1 = C(1) TO C(2) TO C(3)\nANGLES 109.5,1 = C(2) TO C(3) TO C(4)\n"
               "PLANAR C(1) until C(6)\nVIBR 0,.01 = C(1) TO C(2)\nEND\n");
    run_result r = run("list.dat out.txt gsas\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Note: 2 ANGLES, 1 VIBRATIONS and 1 PLANAR directives were not converted; "
                     "the gsas form takes DIST only.\n");
    write_file(work / "one.dat", "\\LIST 16\nDIST 1.54,0.01 = C(1) TO C(2)\nSAME C(1) AND C(2)\n"
                                 "DIST 1.54,0.01 = C(1) TO C(3,2,1,0,0,0)\n");
    r = run("one.dat out.txt topas\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading atoms on line 4: C(3,2,1,0,0,0) has a symmetry operator, which "
                     "only the exp form can name; convert to exp, or remove the line or make it a "
                     "REM line.\n"
                     "Note: 1 SAME directive was not converted; the topas form takes DIST only.\n");
    // The forms that take angles say so, and convert them.
    fs::copy_file(fs::path(FENU_EXAMPLES) / "crystals.EXP", work / "crystals.EXP");
    write_file(work / "angles.dat", "\\LIST 16\nANGLE 119.7,1 = C(1) TO C(2) TO C(3)\n"
                                    "PLANAR C(1) until C(3)\nEND\n");
    r = run("angles.dat out.csv gsas2 crystals.EXP\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Note: 1 PLANAR directive was not converted; the gsas2 form takes DIST and "
                     "ANGLES only.\n");
    EXPECT_EQ(read_output(work / "out.csv").substr(read_output(work / "out.csv").find('\n') + 1),
              "angle,2,C1 C2 C3,ANGLE restraint,1,119.7,119.7,1,Crystals\n");
    write_file(work / "none.dat", "REM no restraints here\nEND\n");
    r = run("none.dat out.EXP exp crystals.EXP\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Note: none.dat holds no DIST or ANGLES restraints.\n");
}

// A file that is no restraints file, named by a slip, is refused before the output is touched.
TEST_F(Program, RefusesWhatIsNoRestraintsFile) {
    const fs::path examples = FENU_EXAMPLES;
    fs::copy_file(examples / "crystals.EXP", work / "crystals.EXP");
    using namespace std::string_literals;
    std::string utf16;
    for (char c : "DIST 1.54,0.01 = C(1) to C(2)\r\n"s) utf16 += std::string{c, '\0'};
    struct {
        const char* name;
        std::string input, why;
    } cases[] = {
        {"an experiment file", read_file(examples / "crystals.EXP"),
         "it is a GSAS experiment file; name the Crystals file first"},
        {"UTF-16", "\xff\xfe" + utf16, "it is in UTF-16; save it as UTF-8 or ASCII"},
        {"UTF-16 without a byte-order mark", utf16, "it is in UTF-16; save it as UTF-8 or ASCII"},
        {"big-endian", "\0D\0I\0S\0T\0 \0001\0,\0002"s,
         "it is in UTF-16; save it as UTF-8 or ASCII"},
        {"a .docx", "PK\3\4\x14\0\6\0"s + std::string(100, 'x'),
         "it is no plain text file (it is a zip archive, as a .docx file is); save it as text"},
        {"an RTF document",
         "{\\rtf1\\ansi\\f0\\fs24 \\\\LIST 16\\\nDIST 1.54,0.01 = C(1) TO C(2)\\\n}",
         "it is no plain text file (it is an RTF document); save it as text"},
        {"binary", "REM\n\x01\x02\0\x03"s,
         "it is no plain text file (it holds NUL bytes); save it as text"},
    };
    for (const auto& c : cases) {
        write_file(work / "slip.dat", c.input);
        for (const char* format : {"gsas", "topas", "gsas2", "exp crystals.EXP"}) {
            write_file(work / "out.txt", "finished before");
            expect_fault(run(std::string("slip.dat out.txt ") + format + "\n"),
                         "Error reading slip.dat: " + c.why + ".\n", c.name);
            EXPECT_EQ(read_file(work / "out.txt"), "finished before") << c.name << ", " << format;
        }
    }
    // The answers swapped: the experiment file named as the input.
    expect_fault(run("crystals.EXP out.txt topas\n"),
                 "Error reading crystals.EXP: it is a GSAS experiment file; name the Crystals file "
                 "first.\n",
                 "swapped");
}

TEST_F(Program, RefusesAnInputThatCannotBeRead) {
    fs::create_directory(work / "folder");
    for (auto [name, why] :
         {std::pair{"missing.dat", "there is no such file"},
          std::pair{"no/such/folder/in.dat", "there is no such file"},
          std::pair{"folder", "it is a folder"}, std::pair{"folder/", "it is a folder"}}) {
        run_result r = run(std::string(name) + " out.txt gsas\n");
        expect_fault(r, "Error opening " + std::string(name) + " for input: " + why + ".\n", name);
        EXPECT_EQ(r.out, banner + input_prompt) << name; // the output is never asked for
        EXPECT_FALSE(fs::exists(work / "out.txt")) << name;
    }
}

TEST_F(Program, RefusesAnOutputThatCannotBeOpened) {
    fs::create_directory(work / "folder");
    for (const auto& [name, why] : {std::pair{"no/such/folder/out.txt", "there is no such folder"},
                                    std::pair{"folder", "it is a folder"}}) {
        run_result r = run(std::string("in.dat ") + name + " gsas\n");
        expect_fault(r, "Error opening " + std::string(name) + " for output: " + why + ".\n", name);
        EXPECT_EQ(r.out, banner + input_prompt + output_prompt) << name;
    }
}

TEST_F(Program, RefusesToWriteOverItsInput) {
    fs::create_hard_link(work / "in.dat", work / "hard.dat");
    fs::create_symlink("in.dat", work / "soft.dat");
    for (const char* name : {"in.dat", "./in.dat", "../work/in.dat", "hard.dat", "soft.dat"}) {
        run_result r = run(std::string("in.dat ") + name + " gsas\n");
        expect_fault(
            r, "Error opening " + std::string(name) + " for output: it is the input file.\n", name);
    }
}

TEST_F(Program, ReportsTheAnswerThatStandardInputEndedBefore) {
    struct {
        std::string answers, message, out;
    } cases[] = {
        {"", "Error reading input file name: standard input ended.\n", banner + input_prompt},
        {"  \n\n", "Error reading input file name: standard input ended.\n", banner + input_prompt},
        {"in.dat\n", "Error reading output file name: standard input ended.\n",
         banner + input_prompt + output_prompt},
        {"in.dat out.txt\n", "Error reading format: standard input ended.\n", dialogue},
    };
    for (const auto& c : cases) {
        write_file(work / "out.txt", "old contents");
        run_result r = run(c.answers);
        expect_fault(r, c.message, c.answers);
        EXPECT_EQ(r.out, c.out) << c.answers;
        EXPECT_EQ(read_file(work / "out.txt"), "old contents") << c.answers;
    }
}

TEST_F(Program, ReportsAFullDisk) {
    if (windows) GTEST_SKIP() << "no /dev/full on Windows";
    expect_fault(run("in.dat /dev/full gsas\n"), "Error writing /dev/full.\n", "small output");
    // Enough output that writes fail during the conversion, not only at the close.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "DIST 1.54,0.01 = C(1) to C(2)\nEND\n";
    write_file(work / "many.dat", many);
    for (const char* format : {"gsas", "topas"}) {
        run_result r = run(std::string("many.dat /dev/full ") + format + "\n");
        expect_fault(r, "Error writing /dev/full.\n", format);
    }
}

TEST_F(Program, ReportsAFileSizeLimitAsAWriteError) {
    if (windows) GTEST_SKIP() << "no file-size limit on Windows";
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "DIST 1.54,0.01 = C(" + std::to_string(i + 3) + ") to C(2)\nEND\n";
    write_file(work / "many.dat", many);
    run_options limited;
    // 8 blocks of 512 bytes: room for the dialogue, not for the output.
    limited.prefix = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh"};
    for (const char* format : {"gsas", "topas"}) {
        run_result r = run(std::string("many.dat out.txt ") + format + "\n", limited);
        expect_fault(r, "Error writing out.txt.\n", format);
        // Nothing is written after the write that failed: what stays is a beginning of the
        // whole output, without a gap.
        const std::string written = read_output(work / "out.txt");
        EXPECT_LE(written.size(), 8u * 512) << format;
        run_result whole = run(std::string("many.dat whole.txt ") + format + "\n");
        EXPECT_EQ(whole.status, 0) << format;
        EXPECT_EQ(read_output(work / "whole.txt").compare(0, written.size(), written), 0) << format;
    }
    // An error in the input before anything was written, and then the write of the lines before
    // it fails too: the one line says both.
    std::string few;
    for (int i = 0; i < 100; ++i)
        few += "DIST 1.54,0.01 = C(" + std::to_string(i + 3) + ") to C(2)\n";
    write_file(work / "bad.dat", few + "DIST 1.54 ,, 0.01 = C(1) to C(2)\n");
    run_result r = run("bad.dat /dev/full gsas\n");
    expect_fault(r, "Error reading distance and tolerance on line 101. Error writing /dev/full.\n",
                 "then a full disk");
}

// A pipe named as both input and output is one file, as a regular file is: writing to it would
// make fenu the writer whose end of input it waits for, forever.
TEST_F(Program, RefusesAPipeThatIsBothInputAndOutput) {
    if (windows) GTEST_SKIP() << "no named pipes in the file system on Windows";
    const fs::path fifo = work / "restraints.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_options bounded;
    bounded.timeout = std::chrono::seconds(10);
    pid_t pid = start("restraints.fifo restraints.fifo gsas\n", bounded);
    // fenu opens the pipe for reading and waits for a writer: this test, which gives it the
    // example and closes its end.
    int writer = -1;
    for (int i = 0; i < 5000 && writer < 0; ++i) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(writer, 0) << "fenu never opened the pipe";
    // fenu may refuse, and close its end, before this write: the write then fails with EPIPE,
    // and the SIGPIPE that comes with it must not end this test.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const ssize_t written = write(writer, example.data(), example.size());
    const int write_error = errno;
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_TRUE(written == static_cast<ssize_t>(example.size()) ||
                (written < 0 && write_error == EPIPE))
        << written << " bytes, " << std::strerror(write_error);
    close(writer);
    run_result r = finish(pid, bounded.timeout);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error opening restraints.fifo for output: it is the input file.\n");
}

// A reader that goes away is a failed write like any other: of the output, or of the dialogue,
// which ends fenu before any file is touched.
TEST_F(Program, ReportsAPipeWhoseReaderWentAway) {
    if (windows) GTEST_SKIP() << "no named pipes in the file system on Windows";
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "DIST 1.54,0.01 = C(1) to C(2)\n";
    write_file(work / "many.dat", many);
    const fs::path fifo = work / "p";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open before fenu starts, so that its opening of the other end does not wait, and not
    // inherited by it, so that fenu holds no reader of its own.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run_options bounded;
    bounded.timeout = std::chrono::seconds(20);
    pid_t pid = start("many.dat p gsas\n", bounded);
    // The first 100 bytes, as `head -c 100` reads them, and then the reader is gone.
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + bounded.timeout;
    while (got < 100 && std::chrono::steady_clock::now() < deadline) {
        char some[100];
        const ssize_t n = read(reader, some, sizeof some - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, 100u);
    close(reader);
    expect_fault(finish(pid, bounded.timeout), "Error writing p.\n", "p");

    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    run_options closed;
    closed.output_descriptor = ends[1];
    run_result r = run("in.dat out.txt gsas\n", closed);
    close(ends[1]);
    expect_fault(r, "Error writing standard output.\n", "standard output");
    EXPECT_FALSE(fs::exists(work / "out.txt"));
}

// An output that another fenu is writing is refused and left as it is: two runs that name the
// same file would interleave their blocks.
TEST_F(Program, RefusesAnOutputThatAnotherFenuIsWriting) {
    // The first fenu holds out.txt from the second answer on; its answers come through a pipe
    // that this test holds open, and the third only after a second fenu has tried.
    write_file(work / "out.txt", "finished before");
    const fs::path fifo = root / "answers.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_options first;
    first.input = fifo.string();
    first.timeout = std::chrono::seconds(60);
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    pid_t pid = start("", first);
    const std::string two = "in.dat out.txt\n";
    EXPECT_EQ(write(writer, two.data(), two.size()), static_cast<ssize_t>(two.size()));
    for (int i = 0; i < 20000 && as_written(read_file(root / "stdout")) != dialogue; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    expect_fault(run("in.dat out.txt topas\n"),
                 "Error opening out.txt for output: another program is writing it.\n", "second");
    // Nor is a file that it writes read: as the input, or as the experiment file.
    expect_fault(run("out.txt other.txt topas\n"),
                 "Error opening out.txt for input: another program is writing it.\n", "input");
    expect_fault(run("in.dat other.txt gsas out.txt\n"),
                 "Error opening out.txt for input: another program is writing it.\n", "phase");
    EXPECT_FALSE(fs::exists(work / "other.txt"));
    EXPECT_EQ(read_file(work / "out.txt"), "finished before");
    EXPECT_EQ(write(writer, "gsas\n", 5), 5);
    run_result r = finish(pid, first.timeout);
    close(writer);
    EXPECT_EQ(r.status, 0) << r.err;
    // Written from its start, however long it was: never appended to.
    EXPECT_EQ(read_output(work / "out.txt"), example_gsas);

    // A lock that another program holds is respected alike.
    if (windows) return; // a POSIX lock is not what Windows checks
    const int held = open((work / "out.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
    expect_fault(run("in.dat out.txt topas\n"),
                 "Error opening out.txt for output: another program is writing it.\n", "locked");
    close(held);
    // And one taken with flock, which fcntl's locks do not meet.
    const int flocked = open((work / "out.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(flocked, 0);
    ASSERT_EQ(flock(flocked, LOCK_EX), 0);
    expect_fault(run("in.dat out.txt topas\n"),
                 "Error opening out.txt for output: another program is writing it.\n", "flock");
    close(flocked);
    EXPECT_EQ(read_output(work / "out.txt"), example_gsas);
}

// A failed read of standard input ends the dialogue at once, with nothing created: taken for the
// end of an answer, it would name a file nobody typed.
TEST_F(Program, ReportsAReadErrorOnStandardInput) {
    if (windows) GTEST_SKIP() << "these read errors are set up on POSIX systems";
    run_options folder;
    folder.input = work.string(); // open for reading, but every read of it fails
    expect_fault(run("", folder),
                 "Error reading input file name: standard input could not be read.\n", "a folder");
    // A socket whose other end is closed with bytes it never read: once what was sent is read,
    // the next read fails with ECONNRESET, in the middle of the second answer.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(write(ends[0], "in.dat out.", 11), 11);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    close(ends[0]);
    run_options reset;
    reset.input_descriptor = ends[1];
    run_result r = run("", reset);
    close(ends[1]);
    expect_fault(r, "Error reading output file name: standard input could not be read.\n",
                 "a reset socket");
    EXPECT_FALSE(fs::exists(work / "out."));
}

// The input that follows the answers on standard input begins on the line after the format's:
// white space and the end of that line are no part of it, so its lines are numbered from 1.
TEST_F(Program, NumbersTheLinesOfAnInputThatFollowsTheAnswers) {
    if (windows) GTEST_SKIP() << "no /dev/stdin on Windows";
    for (const char* end : {"\n", "\r\n", "\r", "  \t\n"}) {
        const std::string answers = std::string("/dev/stdin o.txt gsas") + end + "DIST\n";
        const std::string message = "Error reading distance and tolerance on line 1.\n";
        // Through a pipe, read without reading ahead, and from a file, read in blocks.
        run_options piped;
        piped.prefix = {"/bin/sh", "-c", "cat | exec \"$@\"", "sh"};
        expect_fault(run(answers, piped), message, answers);
        expect_fault(run(answers), message, answers);
    }
    // A blank line after the answers is the input's line 1.
    expect_fault(run("/dev/stdin o.txt gsas\n\nDIST\n"),
                 "Error reading distance and tolerance on line 2.\n", "blank line");
}

// As in the shell, a backslash and a line end that leave nothing make no word: the answer is
// still to come.
TEST_F(Program, TakesNoLineContinuationForAnAnswer) {
    if (windows) GTEST_SKIP() << "on Windows a backslash separates folders";
    for (const char* answers : {"\\\nin.dat out.txt gsas\n", "in.dat \\\n out.txt gsas\n",
                                "in.dat \\\n\\\n\tout.txt \\\ngsas\n"}) {
        run_result r = run(answers);
        EXPECT_EQ(r.status, 0) << answers << r.err;
        EXPECT_EQ(read_output(work / "out.txt"), example_gsas) << answers;
        fs::remove(work / "out.txt");
    }
    expect_fault(run("in.dat \\\n"), "Error reading output file name: standard input ended.\n",
                 "nothing after it");
}

// An interrupted conversion ends with a status that is not 0, on every system: its output is
// cut short, and a script must not take it for whole. (Windows' own handling of Ctrl-C ended
// fenu with status 0.)
TEST_F(Program, EndsAnInterruptedConversionWithAStatusThatIsNot0) {
    std::string many;
    for (int i = 0; i < 2000000; ++i)
        many += "DIST 1.54,0.01 = C(" + std::to_string(i % 1000 + 3) + ") to C(2)\n";
    write_file(work / "many.dat", many);
    run_options bounded;
    bounded.timeout = std::chrono::seconds(60);
    pid_t pid = start("many.dat out.txt gsas\n", bounded);
    // Interrupted once its first block is written, long before its end.
    auto written = [&] {
        std::error_code missing;
        const auto size = fs::file_size(work / "out.txt", missing);
        return missing ? 0 : size;
    };
    for (int i = 0; i < 30000 && written() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGINT);
    run_result r = finish(pid, bounded.timeout);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(fs::file_size(work / "out.txt"), 2000000u * 4) << "the conversion was not cut";
}

// The longest answer is the longest name the system opens: 4096 bytes on Linux, and on Windows
// 32,767 characters of UTF-16, whatever their bytes of UTF-8.
TEST_F(Program, RefusesAnAnswerLongerThanAnyName) {
    const std::size_t longest = windows ? 32767 : 4096;
    const std::string too_long = "Error reading input file name: it is longer than any name the "
                                 "system opens.\n";
    expect_fault(run(std::string(longest + 1, 'a') + " out.txt gsas\n"), too_long, "too long");
    std::string accented; // two bytes a character
    for (std::size_t i = 0; i < (windows ? longest : longest / 2 + 1); ++i) accented += "\xc3\xa9";
    run_result r = run(accented + " out.txt gsas\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err == too_long, !windows) << r.err.substr(0, 80);
}

// An answer without end is refused as it is read, in memory that does not grow: at its first
// NUL byte, or past the longest name the system opens, quoted or not.
TEST_F(Program, RefusesAnAnswerWithoutEndInFlatMemory) {
    run_options zeros;
    zeros.input = "/dev/zero";
    expect_fault(run("", zeros), "Error reading input file name: the answer holds a NUL byte.\n",
                 "/dev/zero");
    const std::string mebibyte(1 << 20, 'a');
    const run_result small_run = run("'a\n");
    for (const std::string start : {"", "'", "\""}) {
        // Written a piece at a time: fenu starts with this test's peak memory as its own.
        std::ofstream answer(work / "long-answer", std::ios::binary);
        answer << start;
        for (int i = 0; i < 200; ++i) answer << mebibyte;
        answer.close();
        run_options long_answer;
        long_answer.input = (work / "long-answer").string();
        run_result r = run("", long_answer);
        expect_fault(r,
                     "Error reading input file name: it is longer than any name the system "
                     "opens.\n",
                     start);
        if (launcher.empty()) {
            EXPECT_LT(r.peak_kib - small_run.peak_kib, 1024) << start;
        }
    }
    fs::remove(work / "long-answer");
}

// However little memory there is, fenu ends with one line of its own and status 1, or converts:
// no abort, and no message of the C++ library's. (Below some limit the system's loader cannot
// start it at all, and says so itself.)
TEST_F(Program, ReportsRunningOutOfMemoryAnywhere) {
#ifdef FENU_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#endif
    if (!launcher.empty()) GTEST_SKIP() << "the limit would be the launcher's";
    auto limited_to = [](int kib) {
        run_options limited;
        limited.prefix = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"",
                          "sh"};
        return limited;
    };
    // Whatever the limit, an output that fenu made is not left behind when it fails: memory
    // runs out here while a large experiment file is read, before the conversion.
    std::string large = read_file(fs::path(FENU_EXAMPLES) / "crystals.EXP");
    const std::string filler =
        "HST  1 CHANS  a record of a long powder pattern" + std::string(33, ' ');
    for (int i = 0; i < 50000; ++i) large += filler.substr(0, 80) + "\r\n";
    write_file(work / "large.EXP", large);
    write_file(work / "co.dat", "DIST 2.05,0.02 = Co(1) TO O(1)\n");
    int copies_refused = 0;
    for (int kib = 2000; kib <= 16000; kib += 250) {
        run_result copy = run("co.dat out.EXP exp large.EXP\n", limited_to(kib));
        if (copy.status == 1) {
            ++copies_refused;
            EXPECT_EQ(copy.err, "Error: out of memory.\n") << kib;
            EXPECT_FALSE(fs::exists(work / "out.EXP")) << kib << " KiB";
        }
        fs::remove(work / "out.EXP");
    }
    EXPECT_GT(copies_refused, 0);
    int converted = 0, refused = 0;
    for (int kib = 1000; kib <= 16000; kib += 100) {
        const run_options limited = limited_to(kib);
        const std::string what = std::to_string(kib) + " KiB";
        run_result r = run("in.dat out.txt topas\n", limited);
        // The loader's own messages, before fenu runs; or, for a static build, the loader's
        // fault before the banner.
        if (r.status == 127 &&
            (r.err.find("error while loading shared libraries") != std::string::npos ||
             r.err.find("cannot allocate TLS data structures") != std::string::npos ||
             r.err.find("Cannot allocate TLS block") != std::string::npos))
            continue;
        if (r.status == -SIGSEGV && r.out.empty() && r.err.empty()) continue;
        if (r.status == 0) {
            ++converted;
            EXPECT_EQ(read_output(work / "out.txt"), example_topas) << what;
            continue;
        }
        ++refused;
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_EQ(r.err, "Error: out of memory.\n") << what;
    }
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0) << "no limit was tight enough to test";
}

TEST_F(Program, ReportsAReadErrorOnTheInput) {
    if (windows) GTEST_SKIP() << "no /proc on Windows";
    // Reading this file from its start fails with an I/O error.
    expect_fault(run("/proc/self/mem out.txt gsas\n"), "Error reading /proc/self/mem.\n",
                 "/proc/self/mem");
}

TEST_F(Program, KeepsTheLinesWrittenBeforeAnError) {
    write_file(work / "in.dat", "DIST 1.54,0.01 = C(1) to C(2)\n"
                                "DIST 1.39,0.02 = C(2) to C(3)\n"
                                "DIST 1.40,0.02 = C(3) to C(99999999999)\n");
    run_result r = run("in.dat out.txt gsas\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading atom numbers on line 3.\n");
    EXPECT_EQ(read_output(work / "out.txt"),
              "I 1.540000 0.010000 1 2\nY\nI 1.390000 0.020000 2 3\nY\n");

    write_file(work / "in.dat",
               "DIST 1.54,0.01 = C(1) to C(2)\nEND\nDIST 1.54,0.01 = C(3) TO C\"(4)\n");
    r = run("in.dat out.txt topas\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading atom labels on line 3.\n");
    EXPECT_EQ(read_output(work / "out.txt"),
              "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n");

    write_file(work / "in.dat", "DIST 1.54,0.01 = C(1) to C(2)\nDIST\n");
    r = run("in.dat out.txt gsas\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading distance and tolerance on line 2.\n");
    EXPECT_EQ(read_output(work / "out.txt"), "I 1.540000 0.010000 1 2\nY\n");
}

TEST_F(Program, UsesFileNamesLongerThan1023CharactersAsTyped) {
    if (windows) GTEST_SKIP() << "paths past 260 characters need a Windows setting";
    fs::path folder = work;
    std::string name;
    for (int i = 0; i < 6; ++i) {
        std::string part(200, static_cast<char>('a' + i));
        folder /= part;
        name += part + "/";
    }
    fs::create_directories(folder);
    fs::copy_file(work / "in.dat", folder / "in.dat");
    run_result r = run(name + "in.dat " + name + "out.txt gsas\n");
    ASSERT_GT(name.size(), 1023u);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_output(folder / "out.txt"), example_gsas);
}

TEST_F(Program, HandlesHostileInputs) {
    const std::string huge(4 << 20, 'x');
    const std::string restraint_line =
        "Restraint_N(1, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n";
    using namespace std::string_literals;
    const std::string nuls =
        "\0\0\0\nDIST 1.54,0.01 = C(1) to C(2\0)\nDIST 1.5\0,0.01 = C(1) to C(2)\n"s;
    const std::string dist = "DIST 1.54,0.01 = C(1) to C(2)";
    const std::string distance_error = "Error reading distance and tolerance on line ";
    const std::string no_dist = "Note: hostile.dat holds no DIST restraints.\n";
    const std::string not_text =
        "Error reading hostile.dat: it is no plain text file (it holds NUL bytes); save it as "
        "text.\n";
    struct {
        std::string name, input, format;
        int status;
        std::string err, output;
    } cases[] = {
        {"a line of 4 MiB without a line feed", huge, "gsas", 0, no_dist, ""},
        {"a line of 4 MiB without a line feed", huge, "topas", 0, no_dist, ""},
        {"a REM line of 4 MiB", "REM" + huge + "\n" + dist, "gsas", 0, "",
         "I 1.540000 0.010000 1 2\nY\n"},
        {"a REM line of 4 MiB", "REM" + huge + "\n" + dist, "topas", 0, "", restraint_line},
        {"a DIST line of 65,536 characters", dist + std::string(65536 - dist.size(), ' '), "gsas",
         0, "", "I 1.540000 0.010000 1 2\nY\n"},
        {"a DIST line of 4 MiB", dist + std::string(4 << 20, ' '), "gsas", 1,
         "Error reading line 1: it is longer than 65536 characters.\n", ""},
        {"a DIST line of 4 MiB", dist + std::string(4 << 20, ' '), "topas", 1,
         "Error reading line 1: it is longer than 65536 characters.\n", ""},
        // A file that holds NUL bytes is no text, and nothing of it is converted.
        {"NUL bytes", nuls, "gsas", 1, not_text, ""},
        {"NUL bytes", nuls, "topas", 1, not_text, ""},
        {"only carriage returns", std::string(100000, '\r'), "gsas", 0, no_dist, ""},
        {"only carriage returns", std::string(100000, '\r'), "topas", 0, no_dist, ""},
        {"a number of 300 digits", "DIST " + std::string(300, '1') + "\n", "gsas", 1,
         distance_error + "1: the tolerance is missing.\n", ""},
        {"an atom number of 50 digits",
         "DIST 1.54,0.01 = C(" + std::string(50, '9') + ") to C(2)\n", "gsas", 1,
         "Error reading atom numbers on line 1.\n", ""},
        {"an atom number of 50 digits",
         "DIST 1.54,0.01 = C(" + std::string(50, '9') + ") to C(2)\n", "topas", 0, "",
         "Restraint_N(1, \"C" + std::string(50, '9') +
             "\", \"C2\", rest0000, 1.540000, 0.010000)\n"},
    };
    for (const auto& c : cases) {
        write_file(work / "hostile.dat", c.input);
        run_result r = run("hostile.dat out.txt " + c.format + "\n");
        std::string what = c.name + ", " + c.format;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(read_output(work / "out.txt"), c.output) << what;
        EXPECT_EQ(read_file(work / "hostile.dat"), c.input) << what;
    }
}

TEST_F(Program, EndsCleanlyOnBinaryGarbage) {
    std::mt19937 random(7);
    for (int file = 0; file < 8; ++file) {
        std::string garbage(64 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        if (file % 2) // plenty of DIST lines among the garbage
            for (std::size_t i = 0; i + 4 < garbage.size(); i += 50)
                garbage.replace(i, 5, "\nDIST");
        write_file(work / "garbage.dat", garbage);
        for (const char* format : {"gsas", "topas"}) {
            run_result r = run(std::string("garbage.dat out.txt ") + format + "\n");
            std::string what = std::to_string(file) + ", " + format;
            EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": " << r.status;
            EXPECT_EQ(r.err.empty(), r.status == 0) << what;
            // A fault a line, twenty at the most, and a count of the rest.
            std::istringstream lines(r.err);
            int count = 0;
            for (std::string line; std::getline(lines, line); ++count)
                EXPECT_TRUE(line.rfind("Error reading ", 0) == 0 ||
                            (count == 20 && line.rfind("... and ", 0) == 0 && line.size() > 20 &&
                             line.substr(line.size() - 13) == " more faults."))
                    << what << ": " << line;
            EXPECT_LE(count, 21) << what;
        }
    }
}

TEST_F(Program, ConvertsAMillionLinesInFlatMemory) {
    const std::string line = "DIST 1.54,0.01 = C(1) to C(2)\n";
    std::string small, large;
    for (int i = 0; i < 20000; ++i) small += line;
    for (int i = 0; i < 1000000; ++i) large += line;
    write_file(work / "small.dat", small);
    write_file(work / "large.dat", large);
    for (const char* format : {"gsas", "topas"}) {
        run_result small_run = run(std::string("small.dat small.txt ") + format + "\n");
        run_result large_run = run(std::string("large.dat ") + format + ".txt " + format + "\n");
        EXPECT_EQ(large_run.status, 0) << format;
        EXPECT_EQ(large_run.err, "") << format;
        // The reader holds a buffer, never the input: memory does not grow with it. (Under a
        // launcher, the figure is the launcher's.)
        if (launcher.empty()) {
            EXPECT_LT(large_run.peak_kib - small_run.peak_kib, 1024) << format;
        }
    }
    std::string gsas = read_output(work / "gsas.txt");
    EXPECT_EQ(gsas.size(), std::string("I 1.540000 0.010000 1 2\n").size() + 2 * 1000000);
    EXPECT_EQ(gsas.substr(gsas.size() - 4), "Y\nY\n");
    EXPECT_EQ(read_output(work / "topas.txt"),
              "Restraint_N(1000000, \"C1\", \"C2\", rest0000, 1.540000, 0.010000)\n");
}

// A line that is no part of a directive is passed over without being held, however long: here
// a REM line of 500 MB, held sparse on the disk, before a directive.
TEST_F(Program, PassesOverAHugeLineInFlatMemory) {
    const fs::path huge = work / "huge.dat";
    // Past the first 16 KiB, which tell a text file, the rest of the line: NUL bytes, which are
    // data there.
    write_file(huge, "REM" + std::string(16 * 1024, 'x'));
    fs::resize_file(huge, 500u << 20);
    std::ofstream(huge, std::ios::binary | std::ios::app) << "\nDIST 1.54,0.01 = C(1) TO C(2)\n";
    write_file(work / "small.dat", "REM\nDIST 1.54,0.01 = C(1) TO C(2)\n");
    for (const char* format : {"gsas", "topas"}) {
        run_result small_run = run(std::string("small.dat small.txt ") + format + "\n");
        run_result r = run(std::string("huge.dat out.txt ") + format + "\n");
        EXPECT_EQ(r.status, 0) << format;
        EXPECT_EQ(r.err, "") << format;
        EXPECT_EQ(read_output(work / "out.txt"), read_output(work / "small.txt")) << format;
        if (launcher.empty()) {
            EXPECT_LT(r.peak_kib - small_run.peak_kib, 1024) << format;
        }
    }
}

// Numbers in every form that scanf takes or gives up on, in one file where GNU's C library
// reads them all and one file each where it refuses them: the program must read them as the
// plain rendering does with the C library of this (Linux) test, on every build it runs.
TEST_F(Program, ReadsNumbersAsTheGnuCLibraryDoes) {
    const std::string alphabet = "0123456789012345.,.,+-eE   \txXinfapPbcdty";
    const char* chosen[] = {"1.54,0xp",
                            "0x.p2",
                            "1,31.6867915",
                            "1,9.2861205",
                            "93263e22,1",
                            "0x1p3,1e-400",
                            "1e,1e+",
                            "0X.8,.5e-1",
                            "1e999,1",
                            "inf,1",
                            "1,nan",
                            "5.,-.5",
                            "0x,1",
                            "1.5.3",
                            "+,1",
                            "1,2.2250738585072011e-308",
                            "0x1.fffffffffffffp1023,1",
                            "4.9e-324,2e-324",
                            "1,0x1p-1074"};
    std::mt19937 random(31);
    std::vector<std::string> fields(std::begin(chosen), std::end(chosen));
    auto number = [&] {
        const char* formats[] = {"%g", "%.17g", "%.3f", "%e", "%a", "%.1a", "%.0f", "%+.8E"};
        char text[64];
        double value = std::ldexp(static_cast<double>(random() % 1000000),
                                  static_cast<int>(random() % 1160) - 60);
        // Mostly above zero, as a distance or a tolerance must be.
        std::snprintf(text, sizeof text, formats[random() % 8], random() % 8 ? value : -value);
        std::string n = text;
        const char* endings[] = {"", "", "", "e", "e+", "p", "x", ".", "0"};
        return n + endings[random() % 9];
    };
    while (fields.size() < 1500) {
        const char* separators[] = {",", ", ", " ", ";", "\t", ",  "};
        fields.push_back(number() + separators[random() % 6] + number());
    }
    while (fields.size() < 3000) {
        std::string field(1 + random() % 16, ' ');
        for (char& c : field) c = alphabet[random() % alphabet.size()];
        fields.push_back(field);
    }
    std::string read;
    int refused = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A pair of its own for each line, so that each writes its own I line.
        const std::string line = "DIST " + fields[i] + " = C(" + std::to_string(2 * i + 1) +
                                 ") TO O(" + std::to_string(2 * i + 2) + ")\n";
        const auto alone = fenu::test::plain::gsas(line);
        const std::string pair =
            " " + std::to_string(2 * i + 1) + " " + std::to_string(2 * i + 2) + "\nY\n";
        if (alone.error.empty()) {
            // Only lines whose numbers leave just the pair, which the other lines cannot meet.
            if (std::count(alone.output.begin(), alone.output.end(), '\n') == 2 &&
                alone.output.size() > pair.size() &&
                alone.output.compare(alone.output.size() - pair.size(), pair.size(), pair) == 0)
                read += line;
            continue;
        }
        if (refused++ % 40 != 0) continue; // a sample: each costs a run
        write_file(work / "refused.dat", line);
        for (const char* format : {"gsas", "topas"}) {
            run_result r = run(std::string("refused.dat out.txt ") + format + "\n");
            const auto expected = format == std::string("gsas") ? fenu::test::plain::gsas(line)
                                                                : fenu::test::plain::topas(line);
            EXPECT_EQ(r.err, expected.error + "\n") << fields[i];
            EXPECT_EQ(read_output(work / "out.txt"), expected.output) << fields[i];
        }
    }
    ASSERT_GT(read.size(), 10000u);
    write_file(work / "numbers.dat", read);
    for (const char* format : {"gsas", "topas"}) {
        run_result r = run(std::string("numbers.dat out.txt ") + format + "\n");
        EXPECT_EQ(r.err, "") << format;
        const auto expected = format == std::string("gsas") ? fenu::test::plain::gsas(read)
                                                            : fenu::test::plain::topas(read);
        const std::string output = read_output(work / "out.txt");
        EXPECT_EQ(output, expected.output) << format;
        // The first line that differs, to read it whole.
        std::istringstream got(output), want(expected.output);
        for (std::string a, b; std::getline(want, b);) {
            std::getline(got, a);
            if (a != b) {
                ADD_FAILURE() << format << ": " << a << " where " << b;
                break;
            }
        }
    }
}

// The experiment file is named after gsas, on the format's line; every fault in it, or in that
// line, is met before the output is touched.
TEST_F(Program, TakesTheAtomNumbersFromAnExperimentFile) {
    const fs::path examples = FENU_EXAMPLES;
    fs::copy_file(examples / "crystals.dat", work / "crystals.dat");
    fs::copy_file(examples / "crystals.EXP", work / "crystals.EXP");
    fs::copy_file(examples / "crystals.EXP", work / "my phase.EXP");
    fs::copy_file(examples / "crystals.dat", work / "crystals.dat.txt");
    const std::string expected = read_file(examples / "crystals.gsas");
    for (const char* answers :
         {"crystals.dat\nout.txt\ngsas crystals.EXP\n", "crystals.dat out.txt GSAS crystals.EXP 1",
          "crystals.dat out.txt gsas 'my phase.EXP' 1  \n"}) {
        run_result r = run(answers);
        EXPECT_EQ(r.status, 0) << answers << r.err;
        EXPECT_EQ(r.out, dialogue) << answers;
        EXPECT_EQ(read_output(work / "out.txt"), expected) << answers;
        fs::remove(work / "out.txt");
    }
    write_file(work / "empty.EXP", "     VERSION    6\r\nCRS1  ABC    5.1820\r\n");
    std::string two = read_file(work / "crystals.EXP");
    two.replace(two.find("H52 "), 4, "c(1)");
    write_file(work / "two.EXP", two);
    struct {
        std::string format_line, message;
    } faults[] = {
        {"gsas missing.EXP", "Error opening missing.EXP for input: there is no such file.\n"},
        {"gsas empty.EXP", "Error reading empty.EXP: it holds no atoms of any phase.\n"},
        {"gsas crystals.EXP 2", "Error: phase 2 of crystals.EXP is not in use.\n"},
        {"gsas two.EXP",
         "Error reading two.EXP on line 66: the atom c(1) has the label of the atom on line 52, "
         "and the restraints name atoms by label.\n"},
        {"gsas crystals.dat.txt",
         "Error reading crystals.dat.txt: it is no GSAS experiment file.\n"},
        {"gsas out.txt", "Error opening out.txt for input: it is the output file.\n"},
        {"gsas crystals.dat", "Error opening crystals.dat for input: it is the restraints file.\n"},
        {"gsas crystals.EXP x", "Error reading format: the phase x is no number from 1 to 9.\n"},
        {"exp", "Error reading format: exp takes the GSAS experiment file to copy after it, as in "
                "exp phase.EXP.\n"},
        // A copy may replace the experiment file itself, but out.txt is none.
        {"exp out.txt", "Error reading out.txt: it is no GSAS experiment file.\n"},
        {"exp crystals.EXP 2", "Error: phase 2 of crystals.EXP is not in use.\n"},
        {"topas crystals.EXP",
         "Error reading format: topas takes no experiment file, and crystals.EXP follows it; give "
         "topas alone on its line.\n"},
    };
    for (const auto& f : faults) {
        write_file(work / "out.txt", "finished before");
        run_result r = run("crystals.dat out.txt " + f.format_line + "\n");
        expect_fault(r, f.message, f.format_line);
        EXPECT_EQ(read_file(work / "out.txt"), "finished before") << f.format_line;
    }
    EXPECT_EQ(read_file(work / "crystals.dat"), read_file(examples / "crystals.dat"));
    // An atom that the phase does not hold ends the conversion at its line.
    write_file(work / "more.dat", "DIST 2.05,0.02 = Co(1) TO O(1)\nDIST 1.5,0.01 = C(5) TO C(6)\n");
    expect_fault(run("more.dat out.txt gsas crystals.EXP\n"),
                 "Error reading atom numbers on line 2: C(6) is not in phase 1 of crystals.EXP.\n",
                 "C(6)");
    EXPECT_EQ(read_output(work / "out.txt"), "I 2.050000 0.020000 1 2\nY\n");
}

// GSAS-II finds atoms by their exact label: the table takes each from the file of the phase that
// GSAS-II imports, an experiment file or a CIF.
TEST_F(Program, TakesGsas2sLabelsFromThePhasesFile) {
#ifndef FENU_READS_CIF
    GTEST_SKIP() << "fenu is built without gemmi's CIF reader";
#endif
    write_file(work / "zinc.dat", "DIST 1.95,0.01 = ZN(1) TO O(1)\nDIST 1.95,0.01 = ZN(1) TO O(1)\n"
                                  "DIST 1.52,0.01 = P(1) to o(2)\n");
    write_file(work / "zinc.cif",
               "data_zinc_phosphate\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
               "Zn1 Zn\n'O(1)' O\nP1 P\nO2 O\n");
    run_result r = run("zinc.dat zinc.csv gsas2 zinc.cif\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_output(work / "zinc.csv"),
              "Type,Line,Fragment,Classification,Hits,Query value,Mean,Std. dev.,Source\n"
              "bond,1,Zn1 O(1),DIST restraint,1,1.95,1.95,0.007071067811865475,Crystals\n"
              "bond,3,P1 O2,DIST restraint,1,1.52,1.52,0.01,Crystals\n");
    write_file(work / "more.dat", "DIST 1.95,0.01 = Zn(2) TO O(1)\n");
    expect_fault(
        run("more.dat zinc.csv gsas2 zinc.cif\n"),
        "Error reading atom labels on line 1: Zn(2) is not in data block zinc_phosphate of "
        "zinc.cif.\n",
        "Zn(2)");
}

// The copy of an experiment file is whole or not there: it is written beside the output and
// takes its name only once the whole conversion has succeeded, and an experiment file that it
// replaces is kept as GSAS keeps its own, NAME.O01, NAME.O02, and on.
TEST_F(Program, WritesTheCopyWholeOrNotAtAll) {
    const fs::path examples = FENU_EXAMPLES;
    fs::copy_file(examples / "crystals.dat", work / "crystals.dat");
    fs::copy_file(examples / "crystals.EXP", work / "crystals.EXP");
    write_file(work / "bad.dat", "DIST 2.05,0.02 = Co(1) TO O(1)\nDIST 1.5,0.01 = C(5) TO C(6)\n");
    const std::string original = read_file(examples / "crystals.EXP");
    const std::string copy = read_file(examples / "crystals-restrained.EXP");
    const std::string missing =
        "Error reading atom numbers on line 2: C(6) is not in phase 1 of crystals.EXP.\n";
    // The files of the folder, but the inputs: no file of fenu's own is left among them.
    auto made = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) {
            const std::string name = entry.path().filename().string();
            if (name != "crystals.dat" && name != "crystals.EXP" && name != "bad.dat" &&
                name != "in.dat")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    using names = std::vector<std::string>;
    // A fault leaves no new output, and an existing one as it was.
    expect_fault(run("bad.dat new.EXP exp crystals.EXP\n"), missing, "new");
    EXPECT_EQ(made(), names{});
    write_file(work / "out.EXP", "finished before");
    expect_fault(run("bad.dat out.EXP exp crystals.EXP\n"), missing, "existing");
    EXPECT_EQ(read_file(work / "out.EXP"), "finished before");
    EXPECT_EQ(made(), names{"out.EXP"});
    // An output that is no experiment file is replaced, as the other forms replace theirs.
    run_result r = run("crystals.dat out.EXP exp crystals.EXP\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work / "out.EXP"), copy);
    EXPECT_EQ(made(), names{"out.EXP"});
    // One that is an experiment file is kept, under the number past the highest, as GSAS does.
    write_file(work / "out.O05", "an earlier one");
    r = run("crystals.dat out.EXP exp crystals.EXP\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(made(), (names{"out.EXP", "out.O05", "out.O06"}));
    EXPECT_EQ(read_file(work / "out.O06"), copy);
    EXPECT_EQ(read_file(work / "out.O05"), "an earlier one");
    r = run("crystals.dat out.EXP exp out.EXP\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(made(), (names{"out.EXP", "out.O05", "out.O06", "out.O07"}));
    EXPECT_EQ(read_file(work / "out.EXP"), copy); // converted again, the same
    // The restraints may go into the experiment file itself, which is kept, as EXPEDT keeps it.
    fs::remove(work / "out.EXP");
    for (const char* name : {"out.O05", "out.O06", "out.O07"}) fs::remove(work / name);
    r = run("crystals.dat crystals.EXP exp crystals.EXP\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work / "crystals.EXP"), copy);
    EXPECT_EQ(read_file(work / "crystals.O01"), original);
    EXPECT_EQ(made(), names{"crystals.O01"});
    fs::remove(work / "crystals.O01");
    write_file(work / "crystals.EXP", original);
    // The other forms would replace an experiment file with their lines: refused, untouched.
    for (const char* format : {"gsas", "topas", "gsas2"}) {
        expect_fault(run(std::string("crystals.dat crystals.EXP ") + format + "\n"),
                     std::string("Error opening crystals.EXP for output: it is a GSAS experiment "
                                 "file, which the ") +
                         format + " form would replace; name another output file.\n",
                     format);
        EXPECT_EQ(read_file(work / "crystals.EXP"), original) << format;
    }
    EXPECT_EQ(made(), names{});
    if (windows) return; // links and signals are POSIX's
    // Through a symbolic link, the file it leads to is replaced, and the link stays.
    write_file(work / "target.EXP", "finished before");
    fs::create_symlink("target.EXP", work / "link.EXP");
    r = run("crystals.dat link.EXP exp crystals.EXP\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(work / "link.EXP"));
    EXPECT_EQ(read_file(work / "target.EXP"), copy);
    fs::remove(work / "link.EXP");
    fs::remove(work / "target.EXP");
    // An interrupt while the restraints are read leaves the output as it was, and no copy.
    const fs::path fifo = work / "slow.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool existing : {true, false}) {
        if (existing) write_file(work / "out.EXP", "finished before");
        run_options options;
        options.timeout = std::chrono::seconds(20);
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        pid_t pid = start("slow.dat out.EXP exp crystals.EXP\n", options);
        // More than the start that fenu reads before it begins the copy.
        std::string line;
        while (line.size() < 20000) line += "REM waiting for the rest\n";
        line += "DIST 2.05,0.02 = Co(1) TO O(1)\n";
        EXPECT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Until the copy is begun beside the output.
        auto copy_begun = [&] {
            const names now = made();
            return std::any_of(now.begin(), now.end(), [](const std::string& name) {
                return name.rfind(".fenu-", 0) == 0;
            });
        };
        for (int i = 0; i < 5000 && !copy_begun(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(copy_begun());
        kill(pid, SIGINT);
        r = finish(pid, options.timeout);
        close(writer);
        EXPECT_EQ(r.status, -SIGINT);
        if (existing) {
            EXPECT_EQ(read_file(work / "out.EXP"), "finished before");
        }
        const names left = existing ? names{"out.EXP", "slow.dat"} : names{"slow.dat"};
        EXPECT_EQ(made(), left);
        fs::remove(work / "out.EXP");
    }
}

// The examples that README.md shows, with the outputs shipped beside them: one written by hand,
// one in the styles Crystals and its users write (several pairs to a directive, a CONT line,
// lower case), and one as Crystals numbers atoms, each element on its own.
TEST_F(Program, ConvertsTheShippedExamples) {
    const fs::path examples = FENU_EXAMPLES;
    // The table for GSAS-II is a .csv file, as its dialog lists them.
    const std::pair<const char*, const char*> forms[] = {
        {"gsas", "gsas"}, {"topas", "topas"}, {"gsas2", "csv"}};
    for (const std::string example_name : {"restraints", "zinc", "crystals"}) {
        fs::copy_file(examples / (example_name + ".dat"), work / (example_name + ".dat"));
        for (const auto& [format, extension] : forms) {
            if (example_name == "crystals" && format != std::string("topas")) continue;
            run_result r = run(example_name + ".dat out.txt " + format + "\n");
            const std::string what = example_name + ", " + format;
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(read_output(work / "out.txt"),
                      read_file(examples / (example_name + "." + extension)))
                << what;
        }
    }
    // By the numbers of the GSAS experiment file beside it, the one way GSAS can take it.
    fs::copy_file(examples / "crystals.EXP", work / "crystals.EXP");
    // And GSAS-II's table with its labels, as its phase, imported from that file, spells them.
    run_result labelled = run("crystals.dat out.txt gsas2 crystals.EXP\n");
    EXPECT_EQ(labelled.status, 0) << labelled.err;
    EXPECT_EQ(read_output(work / "out.txt"), read_file(examples / "crystals.csv"));
    run_result by_list = run("crystals.dat out.txt gsas crystals.EXP\n");
    EXPECT_EQ(by_list.status, 0) << by_list.err;
    EXPECT_EQ(read_output(work / "out.txt"), read_file(examples / "crystals.gsas"));
    // Into a copy of the experiment file, the same byte for byte on every system: CR LF, as
    // GSAS writes it. The experiment file itself is left as it was.
    run_result copied = run("crystals.dat out.EXP exp crystals.EXP\n");
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(read_file(work / "out.EXP"), read_file(examples / "crystals-restrained.EXP"));
    EXPECT_EQ(read_file(work / "crystals.EXP"), read_file(examples / "crystals.EXP"));
    // Converted again onto its own output, nothing is added.
    fs::copy_file(work / "out.EXP", work / "again.EXP");
    copied = run("crystals.dat out.EXP exp again.EXP\n");
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(read_file(work / "out.EXP"), read_file(examples / "crystals-restrained.EXP"));
    // By serials, cobalt and oxygen are both 1: GSAS cannot tell them apart, and says so, of
    // every pair, in one run, with what to do about it once.
    run_result r = run("crystals.dat out.txt gsas\n");
    const std::string advice = "; name the GSAS experiment file after gsas, as in gsas "
                               "phase.EXP, to number the atoms as it does, give each atom a "
                               "serial of its own across elements, or convert to topas";
    const std::string numbers = "Error reading atom numbers on line ";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              numbers + "3: Co(1) and O(1) have the same number, and GSAS names atoms by number" +
                  advice + ".\n" + numbers +
                  "4: Co(1) and O(1) have the same number, and GSAS names atoms by number.\n" +
                  numbers + "9: O(1) has the number of Co(1), an atom of another element.\n" +
                  numbers + "11: C(2) has the number of O(2), an atom of another element.\n" +
                  numbers + "13: C(1) has the number of Co(1), an atom of another element.\n" +
                  numbers + "14: C(5) has the number of O(5), an atom of another element.\n");
    EXPECT_EQ(read_output(work / "out.txt"), "");
}

} // namespace
