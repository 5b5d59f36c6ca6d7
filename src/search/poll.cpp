#include "search/poll.h"

#include "platform/platform.h"
#include "search/style.h"

namespace {

bool out_of_nodes(const Searcher& s) { return s.nodeLimit > 0 && s.stats.nodes + s.stats.qnodes >= s.nodeLimit; }

// A clock the input side asked for replaces the search's own.
void take_asked_clock(Searcher& s) {
    if (!s.clockAsked.load(std::memory_order_acquire)) return;
    s.clockAsked.store(false, std::memory_order_relaxed);
    start_search_clock(s, s.askedAllowance, s.askedOvertime);
}

bool input_waits(Searcher& s) {
    if (!s.pollInput) return false;
    return s.inputStops.load(std::memory_order_relaxed) || (s.judgeInputAtPoll && input_pending());
}

}  // namespace

void set_poll_interval(Searcher& s, int timeAllowance) {
    // A move of a few milliseconds must not overrun them by a poll interval
    // of 8192 nodes; reading the clock is cheap, so short moves look often.
    s.activePollMask = timeAllowance < 100 ? 0x7F : timeAllowance < 100000 ? 0x3FF : 0x1FFF;
}

bool clock_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    take_asked_clock(s);
    if (read_clock() < s.timeLimit && !out_of_nodes(s)) return false;
    s.stopSearch = 1;
    return true;
}

bool clock_or_input_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    take_asked_clock(s);
    if (read_clock() < s.timeLimit && !out_of_nodes(s) && !input_waits(s)) return false;
    s.stopSearch = 1;
    return true;
}

void start_search_clock(Searcher& s, int timeAllowance, int overtime) {
    s.budgetAllowance = timeAllowance;
    s.budgetOvertime = overtime;
    // Modern: with no iteration begun past a share of the allowance, an
    // iteration under way may run on up to twice it, out of the overtime.
    int hardLimit = timeAllowance;
    if (style.iterationTime > 0) {
        const int extra = overtime < timeAllowance ? overtime : timeAllowance;
        hardLimit = add_saturated(hardLimit, extra);
        s.budgetOvertime -= extra;
    }
    s.timeLimit = add_saturated(s.searchStartTime, hardLimit);
    set_poll_interval(s, timeAllowance);
}

void ask_search_clock(Searcher& s, int timeAllowance, int overtime) {
    s.askedAllowance = timeAllowance;
    s.askedOvertime = overtime;
    s.clockAsked.store(true, std::memory_order_release);
}
