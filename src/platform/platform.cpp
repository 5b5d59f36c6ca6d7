#include "platform/platform.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Our own buffer over descriptor 0, shared by line reading and the
// readiness test, so that a line read ahead is never missed. It grows
// with the lines that wait behind a search, up to INPUT_LIMIT; a line
// longer than LINE_KEEP keeps LINE_KEEP + 1 characters of it, enough to be
// known as too long, while its rest is dropped as it arrives.
constexpr std::size_t INPUT_LIMIT = std::size_t(1) << 24;
std::string inputBuffer;
std::size_t inputPos = 0;
// Lines before this were judged to wait behind the search under way.
std::size_t judgedPos = 0;
bool inputClosed = false;
bool droppingLine = false;

// Appends what was read, dropping the part of an overlong last line.
void take_input(const char* data, std::size_t n) {
    if (droppingLine) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', n));
        if (!nl) return;
        n -= std::size_t(nl - data);
        data = nl;
        droppingLine = false;
    }
    inputBuffer.append(data, n);
    const std::size_t lastEnd = inputBuffer.rfind('\n');
    const std::size_t tail = lastEnd == std::string::npos || lastEnd < inputPos ? inputPos : lastEnd + 1;
    if (inputBuffer.size() - tail > LINE_KEEP + 1) {
        inputBuffer.resize(tail + LINE_KEEP + 1);
        droppingLine = true;
    }
}

// Reads more input behind what is buffered; false at end of input or when
// the lines waiting fill the buffer.
bool read_more() {
    if (inputClosed) return false;
    if (inputPos > 0 && inputPos * 2 >= inputBuffer.size()) {
        inputBuffer.erase(0, inputPos);
        judgedPos = judgedPos > inputPos ? judgedPos - inputPos : 0;
        inputPos = 0;
    }
    if (inputBuffer.size() - inputPos >= INPUT_LIMIT) return false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            take_input(chunk, std::size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        inputClosed = true;
        return false;
    }
}

PendingLineJudge judge = nullptr;

// Judges the whole lines behind the read position in turn, each once a
// search; a line done on the spot is cut out of the buffer. True at the
// first line that stops.
bool judge_waiting_lines() {
    std::size_t pos = judgedPos > inputPos ? judgedPos : inputPos;
    while (pos < inputBuffer.size()) {
        const std::size_t nl = inputBuffer.find('\n', pos);
        if (nl == std::string::npos) break;
        if (!judge) return true;
        std::size_t length = nl - pos;
        if (length > 0 && inputBuffer[pos + length - 1] == '\r') --length;
        const PendingLine verdict = judge(inputBuffer.data() + pos, length);
        if (verdict == PendingLine::STOPS) {
            judgedPos = pos;
            return true;
        }
        if (verdict == PendingLine::DONE) {
            inputBuffer.erase(pos, nl + 1 - pos);
            continue;
        }
        pos = nl + 1;
    }
    judgedPos = pos;
    return false;
}

}  // namespace

int read_clock() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return int(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void set_pending_line_judge(PendingLineJudge j) { judge = j; }
void judge_input_afresh() { judgedPos = 0; }

bool input_pending() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // Readable may mean the end of input: read to know.
    while (!inputClosed && poll(&fd, 1, 0) > 0)
        if (!read_more()) break;
    if (judge_waiting_lines()) return true;
    // Megabytes of lines waiting: the search gives way to them.
    if (inputBuffer.size() - inputPos >= INPUT_LIMIT) return true;
    // An interface that went away can end no search: it ends at once.
    return inputClosed;
}

void wait_for_input() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (!inputClosed && poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    if (!inputClosed) read_more();
}

bool wait_for_input_or(int wakeFd) {
    if (inputClosed) return true;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) read_more();
    return true;
}

bool read_line(std::string& line, std::size_t& length) {
    line.clear();
    length = 0;
    bool any = false;
    for (;;) {
        if (inputPos >= inputBuffer.size()) {
            inputBuffer.clear();
            inputPos = judgedPos = 0;
            if (!read_more()) {
                if (!any) return false;
                break;  // a last line without a line end still counts
            }
            continue;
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
    if (inputPos >= inputBuffer.size()) {
        inputBuffer.clear();
        inputPos = judgedPos = 0;
        if (!read_more()) return -1;
    }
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

bool parse_bounded(const char* text, long min, long max, long& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < min || v > max) return false;
    value = v;
    return true;
}
