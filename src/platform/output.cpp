/*
 * Notices are printed in the form the mode flags select; early ones gather in one newline-joined
 * string, later replayed line by line through say_notice.
 */
#include "platform/output.h"

#include <cstdio>

std::ofstream logFile;
int verbose = 0;
bool uciMode = false;
bool xboardMode = false;

namespace {
std::string heldNotice;
}

std::mutex& output_lock() {
    static std::mutex lock;
    return lock;
}

void say_notice(const std::string& text) {
    if (uciMode)
        std::printf("info string %s\n", text.c_str());
    else if (xboardMode)
        std::printf("# %s\n", text.c_str());
    else
        std::printf("%s\n", text.c_str());
    // A piped stdout is block-buffered, so the notice could otherwise sit unseen.
    std::fflush(stdout);
}

void hold_notice(const std::string& text) {
    if (!heldNotice.empty()) heldNotice += '\n';
    heldNotice += text;
}

void say_held_notices() {
    std::string text;
    // Empties the store, so a second call prints nothing.
    text.swap(heldNotice);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        say_notice(text.substr(at, end - at));
        // For "a\nb", at goes 0, 2, 4 and passes size 3.
        at = end + 1;
    }
}
