/*
 * Keeps the settings that an interface may change and applies them from text. Two tables tie
 * option names to the global variables they set, and lookup, range checks and the xboard feature
 * lines all work from these tables. Settings that need more than storing a value, such as the
 * network file, style, personality and Syzygy path, have their own branches in xboard_option. A
 * refused table value leaves its variable untouched.
 */
#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "driver/timecontrol.h"
#include "eval/personality.h"
#include "nnue/network.h"
#include "position/position.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"
#include "search/skill.h"
#include "tablebase/syzygy.h"

namespace {

// Columns are UCI name, xboard name, variable, default, minimum and maximum, both limits included.
// Every row needs an xboard name, because print_xboard_options prints it without a null check. A
// new row is found, checked and announced to xboard with no further code.
const NumberOption Numbers[] = {
    {"Move Overhead", "Move Overhead", &moveOverhead, DEFAULT_MOVE_OVERHEAD, 0, MAX_MOVE_OVERHEAD},
    {"MultiPV", "MultiPV", &multiPV, 1, 1, MAX_MULTI_PV},
    {"Skill Level", "Skill Level", &skillLevel, FULL_SKILL, 0, FULL_SKILL},
    {"UCI_Elo", "Elo", &targetElo, MAX_LEVEL_ELO, MIN_LEVEL_ELO, MAX_LEVEL_ELO},
    {"SyzygyProbeDepth", "SyzygyProbeDepth", &syzygyProbeDepth, 1, 1, 100},
    {"SyzygyProbeLimit", "SyzygyProbeLimit", &syzygyProbeLimit, 7, 0, 7},
};

// A null xboard name keeps a switch away from xboard: it is not announced, and xboard_option
// reports it as unknown although the lookup finds it by its UCI name.
const SwitchOption Switches[] = {
    {"UCI_LimitStrength", "Limit Strength", &limitStrength},
    {"UCI_ShowWDL", nullptr, &showWinDrawLoss},
    {"Syzygy50MoveRule", "Syzygy50MoveRule", &syzygyFiftyMoveRule},
    {"UCI_Chess960", nullptr, &chess960},
};

// Null gives an empty text. The cast is needed because tolower is undefined for negative char
// values other than EOF.
std::string lowered(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lowers only the table's names, so the caller must pass lowerName already in lower case or
// nothing with a letter in it matches.
bool names(const char* uci, const char* xboard, const std::string& lowerName) {
    return lowered(uci) == lowerName || (xboard && lowered(xboard) == lowerName);
}

}  // namespace

// The pointer leads into the static table, so it stays valid and must not be freed.
const NumberOption* find_number_option(const std::string& lowerName) {
    for (const NumberOption& o : Numbers)
        if (names(o.uciName, o.xboardName, lowerName)) return &o;
    return nullptr;
}

const SwitchOption* find_switch_option(const std::string& lowerName) {
    for (const SwitchOption& o : Switches)
        if (names(o.uciName, o.xboardName, lowerName)) return &o;
    return nullptr;
}

bool set_number_option(const NumberOption& o, const std::string& text) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // An end that has not moved means no digits were found. The range test comes before the store,
    // so the conversion to int loses nothing: a MultiPV of 0 is refused, its minimum being 1.
    if (end == text.c_str() || errno == ERANGE || v < o.min || v > o.max) return false;
    *o.value = int(v);
    return true;
}

namespace {
std::string evalFile;  // empty while the built-in network is in use
}

bool set_eval_file(const std::string& path, std::string& error) {
    if (path.empty() || path == "<default>" || path == "<empty>") {
        nnue::use_builtin_network();
        evalFile.clear();
        return true;
    }
    // The file is tried before the name comparison, so a loadable file that bears the built-in
    // network's name is used as a file. evalFile changes only after success and so keeps naming
    // the network in use.
    if (!nnue::use_network_file(path, error)) {
        // A GUI may hand back the built-in network's name as the file.
        if (evalFile.empty() && path == nnue::builtin_network_name()) {
            nnue::use_builtin_network();
            return true;
        }
        return false;
    }
    evalFile = path;
    return true;
}

std::string eval_file_name() { return evalFile.empty() ? nnue::builtin_network_name() : evalFile; }

bool load_personality_file(const std::string& path) {
    // Opened once just to learn whether it can be read, since read_personality reports nothing
    // back here; it then opens the file by its path. An empty path counts as unreadable.
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    read_personality(path.c_str());
    return true;
}

void set_syzygy_path(const std::string& path, const char* prefix) {
    const std::string answer = syzygy_set_path(path);
    // Cuts the answer at line ends and puts the prefix before each piece: "a\nb" with "# " prints
    // "# a" and "# b". An empty answer prints nothing, and a final line end adds no blank line.
    for (std::size_t start = 0; start < answer.size();) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        std::printf("%s%s\n", prefix, answer.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void print_xboard_options() {
    // Sends the value in force, not the default column, so the interface's dialog starts from the
    // current state.
    for (const NumberOption& o : Numbers)
        std::printf("feature option=\"%s -spin %d %d %d\"\n", o.xboardName, *o.value, o.min, o.max);
    for (const SwitchOption& o : Switches)
        if (o.xboardName) std::printf("feature option=\"%s -check %d\"\n", o.xboardName, *o.value ? 1 : 0);
    // The star marks the style in force (a custom one shows as classic).
    const bool modern = std::strcmp(style_name(), "modern") == 0;
    std::printf("feature option=\"Style -combo %sclassic /// %smodern\"\n", modern ? "" : "*", modern ? "*" : "");
    std::printf("feature option=\"Personality -file \"\n");
    std::printf("feature option=\"EvalFile -file %s\"\n", eval_file_name().c_str());
    std::printf("feature option=\"Use NNUE -check %d\"\n", evalStyle.networkEval ? 1 : 0);
    std::printf("feature option=\"Clear Hash -button\"\n");
    std::printf("feature option=\"SyzygyPath -path \"\n");
}

// Settings the interface replays at start-up, and changes made in its
// dialog; an unknown name or a bad value is reported, nothing else changes.
void xboard_option(const char* line) {
    // The line must begin with the word option, whose length is stepped over without a test.
    const char* text = line + std::strlen("option");
    while (*text == ' ') ++text;
    // Splits at the first equals sign, so a file name may contain another one. Without any, as for
    // the Clear Hash button, the value is empty.
    const char* equals = std::strchr(text, '=');
    std::string name = equals ? std::string(text, equals) : std::string(text);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string value = equals ? std::string(equals + 1) : std::string();
    const std::string key = lowered(name.c_str());
    // The tables are asked first, and the names below are compared in lower case, so new branches
    // need lower-case keys.
    if (const NumberOption* o = find_number_option(key)) {
        if (!set_number_option(*o, value))
            std::printf("Error (%s must be from %d to %d): %s\n", o->xboardName, o->min, o->max, line);
    } else if (const SwitchOption* s = find_switch_option(key); s && s->xboardName) {
        if (value != "0" && value != "1")
            std::printf("Error (%s must be 0 or 1): %s\n", s->xboardName, line);
        else
            *s->value = value == "1";
    } else if (key == "style") {
        if (!select_style(lowered(value.c_str()).c_str())) std::printf("Error (Style is classic or modern): %s\n", line);
    } else if (key == "clear hash") {
        clear_search_memory(main_searcher());
    } else if (key == "evalfile") {
        std::string error;
        if (!set_eval_file(value, error))
            std::printf("Error (cannot load network, %s kept: %s): %s\n", nnue::active_network_name(), error.c_str(),
                        line);
    } else if (key == "use nnue") {
        if (value != "0" && value != "1")
            std::printf("Error (Use NNUE must be 0 or 1): %s\n", line);
        else
            evalStyle.networkEval = value == "1";
    } else if (key == "syzygypath") {
        // The "# " marks the answer as a comment line for xboard.
        set_syzygy_path(value, "# ");
    } else if (key == "personality") {
        // The interface replays the empty default at every start.
        if (!value.empty() && !load_personality_file(value))
            std::printf("Error (cannot read personality file): %s\n", line);
    } else {
        std::printf("Error (unknown option): %s\n", line);
    }
}

// xboard "egtpath syzygy PATH"; tables of other kinds are not read.
void xboard_egtpath(const char* line) {
    std::istringstream in(line);
    std::string word, kind;
    in >> word >> kind;
    // Takes the rest of the line after the blanks, so a path with spaces stays whole.
    std::string path;
    std::getline(in >> std::ws, path);
    if (lowered(kind.c_str()) == "syzygy") set_syzygy_path(path, "# ");
}
