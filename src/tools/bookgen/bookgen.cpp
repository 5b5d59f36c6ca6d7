// bookgen LINES OUTPUT: builds the opening book table from its text source
// and writes it as a C++ source file. Nothing is written when a line fails.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "book/bookbuild.h"
#include "position/tables.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bookgen LINES OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bookgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    init_tables();
    const BookBuild book = build_book(text.str());
    if (!book.error.empty()) {
        std::fprintf(stderr, "bookgen: %s: %s\n", argv[1], book.error.c_str());
        return 1;
    }
    for (const std::string& note : book.notes) std::fprintf(stderr, "bookgen: %s: %s\n", argv[1], note.c_str());

    // Written beside the target and renamed over it, so a failed write never
    // leaves half a table behind.
    const std::string target = argv[2];
    const std::string temporary = target + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << book_table_source(book.table);
        out.close();
        if (!out) {
            std::fprintf(stderr, "bookgen: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "bookgen: cannot replace %s\n", target.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("bookgen: %d lines, %zu positions written to %s\n", book.lines,
                book.table.size() / 32 - 1, target.c_str());
    return 0;
}
