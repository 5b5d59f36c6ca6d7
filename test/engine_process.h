// The ixo binary as a child process behind two pipes, driven line by line
// the way an interface drives it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/threads.h"

namespace fs = std::filesystem;

class Engine {
public:
    explicit Engine(const char* mode = "xboard") {
        static int counter = 0;
        dir_ = fs::path(testing::TempDir()) /
               ("ixo_xb_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(IXO_SOURCE_DIR) / "default.ini", dir_ / "default.ini");
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(fromChild[1], 2);
            close(toChild[1]);
            close(fromChild[0]);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            if (*mode)
                execl(IXO_BINARY, IXO_BINARY, mode, static_cast<char*>(nullptr));
            else
                execl(IXO_BINARY, IXO_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~Engine() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            // Closed input ends the engine; give it a moment, then insist.
            for (int i = 0; i < 100 && waitpid(pid_, &status_, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid_, &status_, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
            }
        }
        if (out_ >= 0) close(out_);
        fs::remove_all(dir_);
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The next whole line, or "<timeout>" / "<eof>".
    std::string line(int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
            if (left <= 0) return "<timeout>";
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, left) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return "<eof>";
            buffer_.append(chunk, std::size_t(n));
        }
    }
    // Skips thinking lines (they start with a depth number) up to the next
    // line of another kind, all within the time given: an engine that
    // thinks aloud without end is a timeout too.
    std::string reply(int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
            if (left <= 0) return "<timeout>";
            std::string l = line(left);
            const bool result = l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0;
            if (result || l.empty() || !(l[0] == ' ' || std::isdigit(static_cast<unsigned char>(l[0])))) return l;
        }
    }
    // The opening words of an interface, with their reply taken.
    void start() {
        send("xboard");
        line();
        line();
    }
    bool alive() { return waitpid(pid_, &status_, WNOHANG) == 0; }
    // Closes the engine's input, as an interface that goes away does.
    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // The engine ended by itself within the time given.
    bool ends_within(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (!alive()) return true;
            usleep(10000);
        }
        return !alive();
    }
    // Ends the engine at once, as a crash or a kill would.
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    // The engine's working folder.
    const fs::path& folder() const { return dir_; }
    pid_t pid() const { return pid_; }
    // The processor time the engine has used so far, in clock ticks.
    long cpu_ticks() const {
        FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
        if (!f) return -1;
        char text[1024] = "";
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = 0;
        // Past the name in parentheses: state is field 3, utime 14, stime 15.
        const char* c = std::strrchr(text, ')');
        if (!c) return -1;
        long utime = 0, stime = 0;
        if (std::sscanf(c + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) return -1;
        return utime + stime;
    }
    // Lines up to and including the first one equal to last (or a timeout).
    std::vector<std::string> lines_until(const std::string& last, int timeoutMs = 20000) {
        std::vector<std::string> seen;
        for (;;) {
            seen.push_back(line(timeoutMs));
            if (seen.back() == last || seen.back() == "<timeout>" || seen.back() == "<eof>") return seen;
        }
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = 0;
    std::string buffer_;
};


// Plays a coordinate move (the first word of the text) on the test's own
// copy of the game (the main searcher's position); false when it is not legal there.
inline bool play_on_own_board(const std::string& text) {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    Move m = NO_MOVE_FILLER;
    const std::string move = text.substr(0, text.find(' '));
    if (move.size() < 4 || !parse_move(main_searcher(), move.c_str(), m)) return false;
    if (!make_move(main_searcher(), m)) return false;
    main_searcher().ply = 1;
    return true;
}
