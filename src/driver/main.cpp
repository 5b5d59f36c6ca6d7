/*
 * Turns the command line into one run of the engine: a conversation, a test suite, a bench or one
 * of the tools. The work goes in a fixed order, since later steps override or depend on earlier
 * ones: default.ini, then --style, then the words and personality files left on the line, then the
 * tables and hashes sized from the result. Each form that is recognised takes its own words out of
 * the argument list, so the next check sees only what is left. A line that cannot be carried out
 * ends in fail with status 2, before any search memory is set up.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "driver/report.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/tables.h"
#include "search/style.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "tools/gendata.h"
#include "train/trainer.h"
#include "tools/testsuite.h"
#include "tools/tune.h"

#ifndef IXO_DATADIR
// Fallback for builds that do not define the folder themselves; it is the last place searched for
// default.ini.
#define IXO_DATADIR "/usr/local/share/ixo"
#endif

namespace {

// CONSOLE is the starting value and the only one that the words winboard and xboard may replace.
// Those two values lead to the same path at the end of main; TOOL covers tune, gendata and train,
// told apart later by their first word.
enum class Mode { CONSOLE, WINBOARD, XBOARD, TEST_SUITE, BENCH, TOOL };

// Shared by fail and help, which prints its longer list of forms directly below this line.
const char* const USAGE = "usage: ixo [winboard/xboard] [person.ini] [testsuite seconds]";

// A command line that cannot be carried out: the reason and the usage on
// standard error, and a status a calling script can test.
[[noreturn]] void fail(const std::string& reason) {
    std::fprintf(stderr, "ixo: %s\n%s\n(ixo --help shows every form)\n", reason.c_str(), USAGE);
    // Closing a stream that was never opened only sets its fail bit, so fail may also be called
    // before main opens the log.
    logFile.close();
    std::exit(2);
}

// Tests by opening for reading, so a file that exists but may not be read counts as missing.
bool can_open(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The personality read at every start: the working folder's, else the
// installed one beside the program, else the one of the install prefix the
// program was built for. Empty when there is none.
std::string find_default_ini(std::string& looked) {
    // The order is the priority: the first folder with a readable default.ini wins, and the others
    // are not looked at.
    std::vector<std::string> folders = {"."};
    const std::string folder = executable_folder();
    // The program's folder is swapped for its sibling: /opt/ixo/bin gives /opt/ixo/share/ixo. An
    // empty answer adds no folder.
    if (!folder.empty()) folders.push_back((std::filesystem::path(folder).parent_path() / "share/ixo").string());
    folders.push_back(IXO_DATADIR);
    for (const std::string& f : folders)
        if (can_open(f + "/default.ini")) return f == "." ? "default.ini" : f + "/default.ini";
    // Filled only when the search fails, for the notice main builds. The loop starts at 1 because
    // entry 0 is ".", already named in words.
    looked = "the working folder";
    for (std::size_t i = 1; i < folders.size(); ++i) looked += ", " + folders[i];
    return std::string();
}

// Ends the process with status 0, unlike fail. main calls it before reading a personality or
// opening the log, so asking for help leaves log.txt as it was.
[[noreturn]] void help() {
    std::printf(
        "%s\n"
        "       ixo bench [depth [threads]]\n"
        "       ixo tune DATAFILE [OUTFILE] [--epochs N] [--threads N] [--rate R] [--ridge L]\n"
        "       ixo gendata FILE GAMES [NODES [SEED [WORKERS]]]\n"
        "       ixo gendata merge OUT.bin IN.bin...\n"
        "       ixo train OUT.nnue DATA.bin... [--epochs N] [--threads N] [--lambda L] [...]\n"
        "       ixo --help\n"
        "       ixo --style classic|modern [any of the forms above]\n"
        "\n"
        "  (no argument)       the console; \"uci\" as the first line switches to UCI\n"
        "  xboard, winboard    the same loop without the banner, for xboard interfaces\n"
        "  person.ini          a personality file read after default.ini\n"
        "  testsuite seconds   runs an EPD suite at that many seconds a position\n"
        "                      (tests/NAME.epd, test/data/NAME.epd or a file),\n"
        "                      writes tests/right.epd and tests/wrong.epd, and exits\n"
        "  bench [depth [threads]]\n"
        "                      searches the bench positions to the depth (default %d)\n"
        "                      on that many threads (1) and exits; the last line is\n"
        "                      \"NODES nodes NPS nps\"\n"
        "  tune                fits the modern evaluation's weights to labelled positions\n"
        "                      and writes them as a source file\n"
        "  gendata             self-play games into labelled positions (FILE.bin: packed, for the trainer)\n"
        "  train               fits a network to packed positions (ixo train alone: its options)\n"
        "  --style NAME        play in that style: classic (the default) or modern,\n"
        "                      the stronger one\n"
        "  --help, -h          this text\n"
        "\n"
        "default.ini is read from the working folder, else from the installed\n"
        "share/ixo; log.txt is written in the working folder.\n"
        "A command line that cannot be carried out exits with status 2.\n",
        USAGE, BENCH_DEFAULT_DEPTH);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Holds pointers into argv without the program name; erasing an entry drops the pointer, not
    // the text.
    std::vector<char*> args(argv + 1, argv + argc);
    if (!args.empty() && (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0)) help();

    std::string looked;
    const std::string iniFile = find_default_ini(looked);
    if (!iniFile.empty()) read_personality(iniFile.c_str());
    // "--style NAME" may stand anywhere before the arguments of a tool:
    // the preset replaces the style values of default.ini, and a
    // personality file on the line may change them again.
    for (std::size_t i = 0; i < args.size();) {
        const std::string a = args[i];
        // Stops at a tool's name so that everything behind it reaches the tool unchanged. bench is
        // not in this list, so --style may also follow bench and its numbers.
        if (a == "tune" || a == "gendata" || a == "train") break;
        if (a != "--style") {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) fail("--style needs a name: classic or modern");
        if (!select_style(args[i + 1])) fail(std::string("unknown style ") + args[i + 1] + " (classic or modern)");
        // Removes the option and its name without moving i, because the next word has slid into
        // this place: "--style modern xboard" leaves xboard at index 0, which is looked at next.
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    }
    // Opened after the style words are accepted, so a bad --style ends the run without truncating
    // the previous log.
    logFile.open("log.txt", std::ios::out | std::ios::trunc);

    Mode mode = Mode::CONSOLE;
    long seconds = 1;
    std::string suitePath;
    // "bench [depth [threads]]" alone on the command line, as test frameworks call it.
    long benchDepth = 0, benchThreads = 1;
    std::vector<char*> toolArgs;
    if (!args.empty() && std::strcmp(args[0], "bench") == 0) {
        if (args.size() > 3) fail("bench takes at most a depth and a number of threads");
        if (args.size() >= 2 && !parse_bounded(args[1], 1, 60, benchDepth))
            fail(std::string("the bench depth must be a whole number from 1 to 60: ") + args[1]);
        if (args.size() == 3 && !parse_bounded(args[2], 1, max_search_threads(), benchThreads))
            fail("the bench threads must be a whole number from 1 to " + std::to_string(max_search_threads()) +
                 ": " + args[2]);
        mode = Mode::BENCH;
        // Emptied so that the checks below find nothing: with "bench 12" still in place, the 12
        // would be taken for the seconds of a suite named bench.
        args.clear();
    } else if (!args.empty() && (std::strcmp(args[0], "tune") == 0 || std::strcmp(args[0], "gendata") == 0 ||
                                 std::strcmp(args[0], "train") == 0)) {
        // The tuning tools take the rest of the line as their own arguments.
        toolArgs = args;
        // toolArgs keeps the tool's name as its first entry, which picks the command later.
        mode = Mode::TOOL;
        args.clear();
    }
    // The test-suite form is the last two arguments: a suite and seconds.
    const auto numeric = [](const char* a) { return std::isdigit(static_cast<unsigned char>(a[a[0] == '-'])) != 0; };
    // Only the first character is tested, or the second after a minus sign. So "-5" counts as a
    // number and gets the message about seconds instead of the one about an unknown option.
    if (!args.empty() && numeric(args.back())) {
        if (!parse_bounded(args.back(), 1, 2000000, seconds))
            fail(std::string("the seconds of a test suite must be a whole number, 1 or more: ") + args.back());
        if (args.size() < 2) fail(std::string("a test suite needs its name before the seconds: ") + args.back());
        const std::string name = args[args.size() - 2];
        suitePath = find_suite(name);
        if (suitePath.empty())
            fail("no test suite " + name + " (looked for tests/" + name + ".epd, test/data/" + name +
                 ".epd and the file itself)");
        mode = Mode::TEST_SUITE;
        // Drops the suite and its seconds; words before them are still handled below, so a
        // personality file can be combined with a suite.
        args.resize(args.size() - 2);
    }
    // A word that matches no known form has to be a readable personality file. Files are read from
    // left to right, on top of default.ini and the chosen style.
    for (char* a : args) {
        const std::string arg = a;
        if (arg == "winboard") {
            // Changes the mode only from CONSOLE, so a test suite stays a test suite and the first
            // of two interface words wins.
            if (mode == Mode::CONSOLE) mode = Mode::WINBOARD;
        } else if (arg == "xboard") {
            if (mode == Mode::CONSOLE) mode = Mode::XBOARD;
        } else if (arg == "uci") {
            fail("uci is not an argument: start ixo without one and send uci as the first line");
        } else if (arg == "bench" || arg == "tune" || arg == "gendata" || arg == "train") {
            fail(arg + " must come first on the command line (after --style NAME)");
        } else if (arg[0] == '-') {
            fail("unknown option " + arg);
        } else if (!can_open(arg)) {
            fail("no such command or personality file: " + arg);
        } else {
            read_personality(arg.c_str());
        }
    }

    init_tables();
    install_search_reporter(&protocol_reporter());
    // Both hash sizes come from the personality, so this must stay below the loop that reads the
    // personality files.
    tt_resize(personality.mainHashSize);
    pawn_hash_create(main_searcher().pawns, personality.pawnHashSize);

    // Used only when iniFile is empty, the one case in which looked has been filled. Bench, tools
    // and suites send it to standard error, which keeps standard output for their results.
    const std::string missingIni =
        "no default.ini in " + looked + ": the built-in personality (the same values) is used";
    if (mode == Mode::BENCH) {
        if (iniFile.empty()) std::fprintf(stderr, "%s\n", missingIni.c_str());
        const BenchResult r = run_bench(int(benchDepth), int(benchThreads));
        std::printf("%ld nodes %ld nps\n", r.nodes, r.nodesPerSecond);
        std::fflush(stdout);
        logFile.close();
        return 0;
    }
    if (mode == Mode::TOOL) {
        if (iniFile.empty()) std::fprintf(stderr, "%s\n", missingIni.c_str());
        const int n = int(toolArgs.size());
        // gendata needs no test of its own: it is the only other word that sets TOOL mode.
        const int status = std::strcmp(toolArgs[0], "tune") == 0    ? tune_command(n, toolArgs.data())
                           : std::strcmp(toolArgs[0], "train") == 0 ? train_command(n, toolArgs.data())
                                                                     : gendata_command(n, toolArgs.data());
        std::fflush(stdout);
        logFile.close();
        return status;
    }
    if (mode == Mode::TEST_SUITE) {
        if (iniFile.empty()) std::fprintf(stderr, "%s\n", missingIni.c_str());
        // Seconds become milliseconds here. The limit of 2000000 accepted above gives 2000000000,
        // which still fits a 32-bit int.
        run_test_suite(suitePath.c_str(), int(seconds * 1000), 60);
        std::fflush(stdout);
        logFile.close();
        return 0;
    }
    if (mode == Mode::CONSOLE) {
        std::printf("IXO chess engine. Type new to play White against it, help for the commands.\n");
        // Under an interface the first line tells which protocol may carry
        // the notice; a person at a terminal gets it at once.
        if (iniFile.empty()) {
            if (input_is_terminal())
                say_notice(missingIni);
            else
                hold_notice(missingIni);
        }
    } else {
        xboardMode = true;
        if (iniFile.empty()) say_notice(missingIni);
    }
    command_loop();
    std::fflush(stdout);
    logFile.close();
    return 0;
}
