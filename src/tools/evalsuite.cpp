#include "tools/evalsuite.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "eval/evaluate.h"
#include "platform/output.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "tools/testsuite.h"
#include "search/threads.h"

namespace {

constexpr int MAX_LINE = 125;
// Stands in for the score of a position that was refused, so that the
// results still line up with the positions of the input.
const char* const REFUSED = "?";

enum class LineRead { LINE, TOO_LONG, END };

// One line without its end. A line longer than MAX_LINE is read to its end
// and reported, so that the next read starts on the next line; a last line
// without a line end still counts.
LineRead read_line(std::FILE* file, char (&line)[MAX_LINE + 1]) {
    int length = 0;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        if (length < MAX_LINE)
            line[length++] = char(c);
        else
            tooLong = true;
    }
    line[length] = '\0';
    if (c == EOF && length == 0) return LineRead::END;
    return tooLong ? LineRead::TOO_LONG : LineRead::LINE;
}

bool is_blank_line(const char* line) {
    for (; *line; ++line)
        if (!std::isspace(static_cast<unsigned char>(*line))) return false;
    return true;
}

}  // namespace

void run_eval_suite(const char* name) {
    const std::string found = find_suite(name);
    const std::string path = found.empty() ? std::string("tests/") + name + ".epd" : found;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        std::fputs("couldnt open file!\n", stdout);
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories("tests", ignored);
    std::FILE* out = std::fopen("tests/evals.epd", "w");
    if (out == nullptr) {
        std::fclose(in);
        std::fputs("couldnt open file!\n", stdout);
        return;
    }
    logFile << "locate\tshield\tadjust\tprox\tlats\tpawns\ts\ttotal\n";
    logFile.flush();

    char line[MAX_LINE + 1];
    for (LineRead r; (r = read_line(in, line)) != LineRead::END;) {
        if (line[0] == '#' || (r == LineRead::LINE && is_blank_line(line))) continue;
        if (r == LineRead::TOO_LONG || !set_up(main_searcher(), line)) {
            std::fprintf(out, "%s\n", REFUSED);
            continue;
        }
        display_board(main_searcher().pos);
        std::memset(main_searcher().history, 0, sizeof main_searcher().history);
        std::printf("%s\n", line);
        int score = evaluate(main_searcher().pos, main_searcher().pawns);
        if (main_searcher().pos.sideToMove == BLACK) score = -score;
        std::fprintf(out, "%d\n", score);
    }
    std::fclose(in);
    std::fclose(out);
}
