#include "platform/platform.h"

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

PendingLineJudge judge = nullptr;
bool endOfInputStops = false;

// Judges the whole lines behind the read position in turn; a line done on
// the spot is cut out of the buffer. True at the first line that stops.
bool judge_waiting_lines() {
    std::size_t pos = inputPos;
    while (pos < inputEnd) {
        char* begin = inputBuffer + pos;
        char* nl = static_cast<char*>(std::memchr(begin, '\n', inputEnd - pos));
        if (!nl) break;
        if (!judge) return true;
        std::size_t length = std::size_t(nl - begin);
        if (length > 0 && begin[length - 1] == '\r') --length;
        const PendingLine verdict = judge(begin, length);
        if (verdict == PendingLine::STOPS) return true;
        if (verdict == PendingLine::DONE) {
            const std::size_t len = std::size_t(nl + 1 - begin);
            std::memmove(begin, nl + 1, inputEnd - (pos + len));
            inputEnd -= len;
            continue;
        }
        pos = std::size_t(nl + 1 - inputBuffer);
    }
    return false;
}

}  // namespace

int read_clock() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return int(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void set_pending_line_judge(PendingLineJudge j) { judge = j; }
void set_end_of_input_stops(bool on) { endOfInputStops = on; }

bool input_pending() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // Readable may mean the end of input: read to know.
    while (!inputClosed && poll(&fd, 1, 0) > 0)
        if (!read_more()) break;
    if (judge_waiting_lines()) return true;
    if (inputEnd - inputPos == sizeof inputBuffer) return true;
    return inputClosed && endOfInputStops;
}

void wait_for_input() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (!inputClosed && poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    if (!inputClosed) read_more();
}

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

std::string executable_folder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    path[n] = 0;
    std::string p(path);
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

bool input_is_terminal() { return isatty(STDIN_FILENO) != 0; }
