#include "search/poll.h"

#include "platform/platform.h"

namespace {

bool out_of_nodes(const Searcher& s) { return s.nodeLimit > 0 && s.stats.nodes + s.stats.qnodes >= s.nodeLimit; }

}  // namespace

void set_poll_interval(Searcher& s, int timeAllowance) {
    // A move of a few milliseconds must not overrun them by a poll interval
    // of 8192 nodes; reading the clock is cheap, so short moves look often.
    s.activePollMask = timeAllowance < 100 ? 0x7F : timeAllowance < 100000 ? 0x3FF : 0x1FFF;
}

bool clock_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    if (read_clock() < s.timeLimit && !out_of_nodes(s)) return false;
    s.stopSearch = 1;
    return true;
}

bool clock_or_input_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    if (read_clock() < s.timeLimit && !out_of_nodes(s) && !(s.pollInput && input_pending())) return false;
    s.stopSearch = 1;
    return true;
}
