#include "driver/platform.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Our own buffer over descriptor 0, shared by line reading and the
// readiness test, so that a line read ahead is never missed.
char inputBuffer[1 << 16];
std::size_t inputPos = 0, inputEnd = 0;
bool inputClosed = false;

// Reads more input behind what is buffered; false at end of input or when
// the buffer is full.
bool read_more() {
    if (inputClosed) return false;
    if (inputPos > 0) {
        std::memmove(inputBuffer, inputBuffer + inputPos, inputEnd - inputPos);
        inputEnd -= inputPos;
        inputPos = 0;
    }
    if (inputEnd == sizeof inputBuffer) return false;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, inputBuffer + inputEnd, sizeof inputBuffer - inputEnd);
        if (n > 0) {
            inputEnd += std::size_t(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        inputClosed = true;
        return false;
    }
}

bool line_buffered() {
    return std::memchr(inputBuffer + inputPos, '\n', inputEnd - inputPos) != nullptr;
}

bool uciInput = false;

// The words of a buffered line, blanks trimmed, compared with a command.
bool line_is(const char* begin, const char* end, const char* word) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    const std::size_t n = std::strlen(word);
    return std::size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// While a UCI search runs: isready is answered at once and taken out of the
// input; only stop, quit and ponderhit end the search, any other line waits.
bool uci_lines_stop_search() {
    bool stop = false;
    std::size_t pos = inputPos;
    while (pos < inputEnd) {
        char* begin = inputBuffer + pos;
        char* nl = static_cast<char*>(std::memchr(begin, '\n', inputEnd - pos));
        if (!nl) break;
        if (line_is(begin, nl, "isready")) {
            std::fputs("readyok\n", stdout);
            std::fflush(stdout);
            const std::size_t len = std::size_t(nl + 1 - begin);
            std::memmove(begin, nl + 1, inputEnd - (pos + len));
            inputEnd -= len;
            continue;
        }
        if (line_is(begin, nl, "stop") || line_is(begin, nl, "quit") || line_is(begin, nl, "ponderhit"))
            stop = true;
        pos = std::size_t(nl + 1 - inputBuffer);
    }
    return stop;
}

}  // namespace

int read_clock() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return int(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

bool input_pending() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (uciInput) {
        while (!inputClosed && poll(&fd, 1, 0) > 0)
            if (!read_more()) break;
        return uci_lines_stop_search() || inputEnd - inputPos == sizeof inputBuffer;
    }
    if (line_buffered()) return true;
    // Readable may mean the end of input, which is no command: read to know.
    while (!inputClosed && poll(&fd, 1, 0) > 0) {
        if (!read_more()) return inputEnd - inputPos == sizeof inputBuffer;
        if (line_buffered()) return true;
    }
    return false;
}

void set_uci_input(bool on) { uciInput = on; }

bool read_line(std::string& line, std::size_t& length) {
    line.clear();
    length = 0;
    bool any = false;
    for (;;) {
        if (inputPos >= inputEnd) {
            inputPos = inputEnd = 0;
            if (!read_more()) {
                if (!any) return false;
                break;  // a last line without a line end still counts
            }
        }
        any = true;
        char c = inputBuffer[inputPos++];
        if (c == '\n') break;
        if (line.size() < LINE_KEEP) line.push_back(c);
        ++length;
    }
    if (!line.empty() && line.back() == '\r' && length == line.size()) {
        line.pop_back();
        --length;
    }
    return true;
}

void clear_console() {
    if (isatty(STDOUT_FILENO)) {
        std::fputs("\033[H\033[2J", stdout);
        std::fflush(stdout);
    }
}

int wait_key() {
    if (inputPos >= inputEnd && !read_more()) return -1;
    return static_cast<unsigned char>(inputBuffer[inputPos++]);
}
