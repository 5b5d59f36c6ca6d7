// Whole command scripts, xboard or UCI: the first byte picks the protocol
// (bit 0), the style (bit 1: modern) and the searchers (bits 2-3: one to
// four threads), the rest is fed line by line. Searches are kept to a few hundred nodes
// and hash tables to a few megabytes; commands that end the process or run
// unbounded tools are left out.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "driver/loop.h"
#include "driver/uci.h"
#include "fuzz_common.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"

namespace {

// Both tests read the command word as the loop does, after its own
// trimming: "\t\tperft\t\t8" is perft 8 to the loop, and so to the bound.
bool skipped(const std::string& word) {
    static const char* const Skip[] = {"quit",  "exit",     "bye",       "uci", "analyze",
                                       "play", "bench", "runsuite", "evalsuite", nullptr};
    for (const char* const* s = Skip; *s; ++s)
        if (word == *s) return true;
    return false;
}

// Hash sizes up to a few megabytes: a larger table is cleared at every
// set-up (slow), and UCI's 4096 MB passes the fuzzer's allocation limit.
// Every number token of the line above the cap becomes the cap; a token
// is read as both the loop and the UCI reader read it, by strtol.
std::string capped_numbers(const std::string& line, long cap) {
    std::istringstream in(line);
    std::string out, token;
    bool changed = false;
    while (in >> token) {
        char* end = nullptr;
        const long v = std::strtol(token.c_str(), &end, 10);
        if (end != token.c_str() && v > cap) {
            token = std::to_string(cap);
            changed = true;
        }
        out += token + " ";
    }
    return changed ? out : line;
}

bool mentions_hash(const std::string& line) {
    std::string lower = line;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("hash") != std::string::npos;
}

// perft and bare searches walk the position at a depth the input cannot
// raise.
std::string bounded(const std::string& word, const std::string& line) {
    if (word == "perft") return "perft 2";
    if (word == "search") return "search 2";
    if (word == "hash" || word == "phash") return capped_numbers(line, 2048);
    return line;
}

// At most four searchers, whatever the script asks for: a thread the
// sanitizer follows is costly.
constexpr int MAX_FUZZ_THREADS = 4;

void bound_searches() {
    if (loop.depthLimit > 1) loop.depthLimit = 1;
    if (loop.clockTime > 50) loop.clockTime = 50;
    if (searchThreads > MAX_FUZZ_THREADS) searchThreads = MAX_FUZZ_THREADS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    main_searcher().pollMask = 0x3F;
    main_searcher().nodeLimit = 300;
    main_searcher().pollInput = false;
    if (size == 0) return 0;
    const bool uci = data[0] & 1;
    select_style(data[0] & 2 ? "modern" : "classic");
    searchThreads = 1 + ((data[0] >> 2) & 3);
    std::istringstream script(fuzz_text(data + 1, size - 1));
    std::string line;
    uciMode = false;
    illegalPositionMessage = "tellusererror Illegal position";
    start_loop_state();
    if (uci) uci_start();
    for (int n = 0; n < 64 && std::getline(script, line); ++n) {
        if (uci) {
            // Anywhere in the line, so whatever the UCI reader splits off.
            if (line.find("infinite") != std::string::npos || line.find("ponder") != std::string::npos) continue;
            if (!uci_execute_line(mentions_hash(line) ? capped_numbers(line, 2) : line)) break;
            bound_searches();
        } else {
            // The loop hands lines on as C strings: they end at a NUL byte.
            line.resize(std::strlen(line.c_str()));
            const std::string word = word_at(line.c_str(), 0);
            if (skipped(word)) continue;
            if (!execute_line(bounded(word, line).c_str())) break;
            bound_searches();
            if (!take_engine_turn_if_due()) break;
        }
        fuzz_check_position();
    }
    std::fflush(stdout);
    return 0;
}
