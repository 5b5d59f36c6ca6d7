#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/loop.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "platform/output.h"
#include "position/tables.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "tools/gendata.h"
#include "train/trainer.h"
#include "tools/testsuite.h"
#include "tools/tune.h"

namespace {

enum class Mode { CONSOLE, WINBOARD, XBOARD, TEST_SUITE, BENCH, TOOL };

[[noreturn]] void usage() {
    std::printf("usage: ixo [winboard/xboard] [person.ini] [testsuite seconds]\n");
    std::fflush(stdout);
    logFile.close();
    std::exit(0);
}

// The standard decimal reading of an argument: leading blanks and sign,
// then digits; text without digits is 0. Clamped instead of overflowing.
int leading_int(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > 2000000) v = 2000000;
    if (v < -2000000) v = -2000000;
    return int(v);
}

bool can_open(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

[[noreturn]] void help() {
    std::printf(
        "usage: ixo [winboard/xboard] [person.ini] [testsuite seconds]\n"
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
        "  testsuite seconds   runs tests/testsuite.epd at that many seconds a position,\n"
        "                      writes tests/right.epd and tests/wrong.epd, and exits\n"
        "  bench [depth [threads]]\n"
        "                      searches the bench positions to the depth (default %d)\n"
        "                      on that many threads (1) and exits; the last line is\n"
        "                      \"NODES nodes NPS nps\"\n"
        "  tune                fits the modern evaluation's weights to labelled positions\n"
        "                      and writes them as a source file\n"
        "  gendata             self-play games into labelled positions (FILE.bin: packed, for the trainer)\n"
        "  train               fits a network to packed positions (ixo train alone: its options)\n"
        "  --style NAME        play in that style (classic, the default, or modern)\n"
        "  --help, -h          this text\n"
        "\n"
        "default.ini and log.txt are read and written in the working directory.\n",
        BENCH_DEFAULT_DEPTH);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) help();
    std::string suitePath = "tests/";
    read_personality("default.ini");
    // "--style NAME" first: the preset replaces the style values of
    // default.ini, and a personality file given after it may change them.
    if (argc >= 2 && std::strcmp(argv[1], "--style") == 0) {
        if (argc < 3 || !select_style(argv[2])) usage();
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    logFile.open("log.txt", std::ios::out | std::ios::trunc);

    int seconds = 1;
    Mode mode = Mode::CONSOLE;
    // "bench [depth [threads]]" alone on the command line, as test frameworks call it.
    int benchDepth = 0, benchThreads = 1;
    if (argc >= 2 && std::strcmp(argv[1], "bench") == 0) {
        if (argc > 4) usage();
        if (argc >= 3) benchDepth = leading_int(argv[2]);
        if (argc == 4) benchThreads = leading_int(argv[3]);
        mode = Mode::BENCH;
        argc = 1;
    }
    // The tuning tools take the rest of the line as their own arguments.
    int toolArgc = 0;
    char** toolArgv = nullptr;
    if (argc >= 2 && (std::strcmp(argv[1], "tune") == 0 || std::strcmp(argv[1], "gendata") == 0 ||
                      std::strcmp(argv[1], "train") == 0)) {
        toolArgc = argc - 1;
        toolArgv = argv + 1;
        mode = Mode::TOOL;
        argc = 1;
    }
    int remaining = argc - 1;
    int count = argc;
    for (int i = 1; i < count;) {
        const std::string arg = argv[i];
        if (arg == "winboard") {
            mode = Mode::WINBOARD;
            ++i;
        } else if (arg == "xboard") {
            mode = Mode::XBOARD;
            ++i;
        } else if (leading_int(argv[count - 1]) > 0) {
            seconds = leading_int(argv[count - 1]);
            if (remaining <= 1) usage();
            suitePath += argv[count - 2];
            suitePath += ".epd";
            if (!can_open(suitePath)) usage();
            mode = Mode::TEST_SUITE;
            remaining -= 2;
            count -= 2;
        } else {
            if (!can_open(arg)) usage();
            read_personality(arg.c_str());
            ++i;
        }
    }

    init_tables();
    tt_resize(personality.mainHashSize);
    pawn_hash_create(personality.pawnHashSize);

    if (mode == Mode::BENCH) {
        const BenchResult r = run_bench(benchDepth, benchThreads);
        std::printf("%ld nodes %ld nps\n", r.nodes, r.nodesPerSecond);
        std::fflush(stdout);
        logFile.close();
        return 0;
    }
    if (mode == Mode::TOOL) {
        const int status = std::strcmp(toolArgv[0], "tune") == 0    ? tune_command(toolArgc, toolArgv)
                           : std::strcmp(toolArgv[0], "train") == 0 ? train_command(toolArgc, toolArgv)
                                                                     : gendata_command(toolArgc, toolArgv);
        std::fflush(stdout);
        logFile.close();
        return status;
    }
    if (mode == Mode::TEST_SUITE) {
        run_test_suite(suitePath.c_str(), seconds * 1000, 60);
        std::fflush(stdout);
        logFile.close();
        return 0;
    }
    if (mode == Mode::CONSOLE) {
        std::printf("IXO chess engine. Type help for the commands.\n");
    }
    command_loop();
    std::fflush(stdout);
    logFile.close();
    return 0;
}
