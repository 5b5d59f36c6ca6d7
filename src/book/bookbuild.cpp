#include "book/bookbuild.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "book/book.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"

namespace {

struct Candidate {
    uint16_t move;
    int weight;
};

struct Node {
    uint8_t board[BOOK_BOARD_BYTES];
    int line;  // where the position was first met, for messages
    int ply;
    std::vector<Candidate> moves;
};

std::string where(int line, int ply) {
    return "line " + std::to_string(line) + ", ply " + std::to_string(ply) + ": ";
}

// A move token is from and to square, a colon and a weight of 1 to 4.
bool parse_token(const std::string& token, std::string& move, int& weight) {
    if (token.size() != 6 || token[4] != ':') return false;
    for (int i = 0; i < 4; i += 2)
        if (token[i] < 'a' || token[i] > 'h' || token[i + 1] < '1' || token[i + 1] > '8') return false;
    if (token[5] < '1' || token[5] > '4') return false;
    move = token.substr(0, 4);
    weight = token[5] - '0';
    return true;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

void put_u32(uint8_t* bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
}

// Plays one line, recording every position before a move; leaves the
// position as it found it.
std::string play_line(Generator& g, const std::vector<std::string>& tokens, int lineNumber,
                      std::map<uint64_t, Node>& nodes) {
    if (tokens.size() < std::size_t(BOOK_MIN_LINE_PLIES) || tokens.size() > std::size_t(BOOK_MAX_LINE_PLIES))
        return where(lineNumber, 1) + "a line holds " + std::to_string(BOOK_MIN_LINE_PLIES) + " to " +
               std::to_string(BOOK_MAX_LINE_PLIES) + " moves, this one " + std::to_string(tokens.size());
    std::string error;
    int made = 0;
    for (const std::string& token : tokens) {
        const int plyNumber = made + 1;
        std::string text;
        int weight = 0;
        if (!parse_token(token, text, weight)) {
            error = where(lineNumber, plyNumber) + "expected a move like e2e4:3, found \"" + token + "\"";
            break;
        }
        Move m;
        if (!parse_move(g, text.c_str(), m) || is_promotion(m.type) || !make_move(g, m)) {
            error = where(lineNumber, plyNumber) + "illegal move " + text;
            break;
        }
        unmake_move(g);

        uint8_t board[BOOK_BOARD_BYTES];
        encode_book_board(g.pos, board);
        int men = 0;
        for (int i = 0; i < 64; ++i) men += board[i] != 0;
        if (men < BOOK_MIN_PIECES) {
            error = where(lineNumber, plyNumber) + "only " + std::to_string(men) + " men on the board";
            break;
        }
        const uint64_t key = key_value(book_key(board));
        auto found = nodes.find(key);
        if (found == nodes.end()) {
            Node fresh;
            std::memcpy(fresh.board, board, sizeof board);
            fresh.line = lineNumber;
            fresh.ply = plyNumber;
            found = nodes.emplace(key, std::move(fresh)).first;
        } else if (std::memcmp(found->second.board, board, sizeof board) != 0) {
            error = where(lineNumber, plyNumber) + "two positions share one key";
            break;
        }
        const uint16_t code = book_move_code(book_square(m.from), book_square(m.to), 0);
        std::vector<Candidate>& moves = found->second.moves;
        auto same = std::find_if(moves.begin(), moves.end(), [code](const Candidate& c) { return c.move == code; });
        if (same == moves.end())
            moves.push_back({code, weight});
        else
            same->weight = std::max(same->weight, weight);

        make_move(g, m);
        ++made;
        generate_moves(g);
    }
    while (made-- > 0) unmake_move(g);
    return error;
}

}  // namespace

BookBuild build_book(const std::string& text) {
    BookBuild result;
    result.lines = 0;
    // A board of its own: building a book leaves the game alone.
    const auto g = std::make_unique<Generator>();
    if (!read_fen(g->pos, START_FEN)) {
        result.error = "the initial position cannot be set up";
        return result;
    }
    reset_move_stack(*g);
    generate_moves(*g);

    std::map<uint64_t, Node> nodes;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> tokens = split_words(line);
        if (tokens.empty()) continue;
        ++result.lines;
        result.error = play_line(*g, tokens, lineNumber, nodes);
        if (!result.error.empty()) return result;
    }

    std::vector<uint8_t>& table = result.table;
    table.assign((nodes.size() + 1) * BOOK_RECORD_BYTES, 0);
    put_u32(&table[0], uint32_t(nodes.size()));
    table[20] = uint8_t(BOOK_MIN_PIECES);
    table[21] = uint8_t(BOOK_MIN_PIECES >> 8);

    // std::map walks the keys in ascending order, as the table must be.
    std::size_t index = 1;
    for (auto& [key, node] : nodes) {
        std::vector<Candidate>& moves = node.moves;
        // Heaviest first, equal weights in the order the lines give them:
        // the choice tries the moves in stored order.
        std::stable_sort(moves.begin(), moves.end(),
                         [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
        if (moves.size() > std::size_t(BOOK_MAX_MOVES)) {
            result.notes.push_back(where(node.line, node.ply) + std::to_string(moves.size()) +
                                   " moves, the six heaviest kept");
            moves.resize(BOOK_MAX_MOVES);
        }
        uint8_t* record = &table[index * BOOK_RECORD_BYTES];
        put_u32(record, uint32_t(key));
        put_u32(record + 4, uint32_t(key >> 32));
        for (std::size_t i = 0; i < moves.size(); ++i) {
            record[14 + i] = uint8_t(moves[i].weight);
            record[20 + 2 * i] = uint8_t(moves[i].move);
            record[21 + 2 * i] = uint8_t(moves[i].move >> 8);
        }
        ++index;
    }
    return result;
}

std::string book_table_source(const std::vector<uint8_t>& table) {
    std::string out =
        "// The opening book table, generated by bookgen from src/book/lines.txt.\n"
        "// Do not edit: change the lines and run `cmake --build BUILD --target book`.\n"
        "// One record of 32 bytes a row; the first row is the header.\n"
        "#include \"book/book.h\"\n"
        "\n"
        "const uint8_t BookTable[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i % BOOK_RECORD_BYTES == 0) out += "   ";
        std::snprintf(hex, sizeof hex, " 0x%02X,", table[i]);
        out += hex;
        if (i % BOOK_RECORD_BYTES == BOOK_RECORD_BYTES - 1) out += '\n';
    }
    out +=
        "};\n"
        "\n"
        "const std::size_t BOOK_TABLE_BYTES = sizeof BookTable;\n";
    return out;
}
