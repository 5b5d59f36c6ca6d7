// The trainer's data files: positions survive packing, a file stopped in
// the middle of a write goes on from its last whole batch, damage to the
// header or the records is refused, and the generator writes such files
// through its command, resumable and merged.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "scratch_folder.h"
#include "random_games.h"
#include "train/packed.h"
#include "search/threads.h"

namespace {

namespace fs = std::filesystem;

// The tests open files by bare name, while the commands they start first change into dir. Both
// find the same files only because the fixture makes dir the working directory.
class PackedTest : public ScratchFolderTest {};

// Cuts a FEN down to its first two fields, so "4k3/8/8/8/8/8/8/4K3 w - -" becomes
// "4k3/8/8/8/8/8/8/4K3 w". The packing test compares no more than these two, so a difference in
// castling rights or en passant square would pass unseen.
std::string placement_and_side(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side;
    in >> placement >> side;
    return placement + " " + side;
}

TEST_F(PackedTest, PositionsSurvivePacking) {
    std::mt19937 rng(5);
    for (int game = 0; game < 20; ++game) {
        ASSERT_TRUE(set_up(main_searcher(), START_FEN));
        for (int move = 0; move < 120 && play_random_move(rng); ++move) {
            // Scores run from -2000 to 2000, so both signs go through the packing.
            const int score = int(rng() % 4001) - 2000;
            const PackedPosition r = pack_position(main_searcher().pos, score, move % 3, move);
            PackedBoard b;
            ASSERT_TRUE(unpack_position(r, b));
            EXPECT_EQ(b.score, score);
            EXPECT_EQ(b.result, move % 3);
            EXPECT_EQ(placement_and_side(packed_fen(b)), placement_and_side(fen_of(main_searcher().pos)));
        }
    }
    // The board is the one the last random game ended on. A menCount off by one must make
    // unpacking fail.
    PackedPosition bad = pack_position(main_searcher().pos, 0, 1, 0);
    bad.menCount ^= 1;
    PackedBoard b;
    EXPECT_FALSE(unpack_position(bad, b));
    // Results 0, 1 and 2 were accepted above. Packing takes a 3 without complaint, and it is the
    // unpacking that refuses it.
    bad = pack_position(main_searcher().pos, 0, 3, 0);
    EXPECT_FALSE(unpack_position(bad, b));
}

TEST_F(PackedTest, WriterResumesAndFilesAreChecked) {
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    const std::vector<PackedPosition> batch(3, pack_position(main_searcher().pos, 25, 2, 0));
    std::string error;
    {
        // The block destroys the writer before other streams open the same file.
        PackedWriter w;
        ASSERT_TRUE(w.open("a.bin", 9, 1000, 0, 1, error)) << error;
        ASSERT_TRUE(w.append(batch));
        ASSERT_TRUE(w.append(batch));
    }
    // A batch cut short after its records and before its header.
    {
        std::ofstream torn("a.bin", std::ios::app | std::ios::binary);
        // Of the 40 bytes, 32 make one whole record and 8 begin the next. The header does not
        // count them, so the read below still gives the 6 records of two batches.
        torn.write(reinterpret_cast<const char*>(batch.data()), 40);
    }
    std::vector<PackedPosition> read;
    ASSERT_TRUE(read_packed_file("a.bin", read, error)) << error;
    EXPECT_EQ(read.size(), 6u);
    {
        PackedWriter w;
        EXPECT_FALSE(w.open("a.bin", 9, 2000, 0, 1, error));
        EXPECT_NE(error.find("other parameters"), std::string::npos);
        // A refused open leaves the writer usable: the same object opens the file once the
        // parameters agree.
        ASSERT_TRUE(w.open("a.bin", 9, 1000, 0, 1, error)) << error;
        // Each append counts as one game however many records it brings, so two appends of three
        // give 2, not 6.
        EXPECT_EQ(w.header().games, 2u);
        ASSERT_TRUE(w.append(batch));
    }
    // The torn tail is gone: 64 header bytes and nine records of 32 make 352. Had the new batch
    // gone behind the 40 stray bytes, the size would be 392.
    EXPECT_EQ(fs::file_size("a.bin"), 64u + 9 * 32);
    read.clear();
    ASSERT_TRUE(read_packed_file("a.bin", read, error)) << error;
    EXPECT_EQ(read.size(), 9u);

    ASSERT_TRUE(merge_packed_files("m.bin", {"a.bin", "a.bin"}, error)) << error;
    read.clear();
    ASSERT_TRUE(read_packed_file("m.bin", read, error)) << error;
    EXPECT_EQ(read.size(), 18u);

    // One byte changed in the header, then in the records.
    struct Damage {
        // Counted from the start of the file. Records begin at 64, so 64 + 40 falls in the second
        // record.
        long offset;
        const char* message;
    };
    for (const Damage& d : {Damage{20, "header checksum"}, Damage{64 + 40, "data checksum"},
                            Damage{0, "not a data file"}}) {
        fs::copy_file("a.bin", "d.bin", fs::copy_options::overwrite_existing);
        std::FILE* f = std::fopen("d.bin", "r+b");
        std::fseek(f, d.offset, SEEK_SET);
        const int c = std::fgetc(f);
        // Reading moved the position past the byte, and C also requires a seek between reading and
        // writing on one update stream.
        std::fseek(f, d.offset, SEEK_SET);
        std::fputc(c ^ 0x10, f);
        std::fclose(f);
        read.clear();
        EXPECT_FALSE(read_packed_file("d.bin", read, error)) << d.message;
        EXPECT_NE(error.find(d.message), std::string::npos) << error;
        EXPECT_TRUE(read.empty());
    }
    // The header still promises nine records but five remain. A file longer than its header says
    // is read, a shorter one is refused.
    fs::resize_file("a.bin", 64 + 5 * 32);
    EXPECT_FALSE(read_packed_file("a.bin", read, error));
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
    EXPECT_FALSE(read_packed_file("none.bin", read, error));
}

TEST_F(PackedTest, GeneratorWritesResumableFiles) {
    const std::string run = "cd '" + dir.string() + "' && '" IXO_BINARY "' --style modern gendata ";
    ASSERT_EQ(std::system((run + "one.bin 2 300 4 2>/dev/null").c_str()), 0);
    // The same file with a higher game count: the run goes on from the 2 games already there up to
    // 4.
    ASSERT_EQ(std::system((run + "one.bin 4 300 4 2>/dev/null").c_str()), 0);
    // The extra argument asks for two workers. Their part files must be gone after the merge, as
    // the next line checks for the first of them.
    ASSERT_EQ(std::system((run + "two.bin 4 300 4 2 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "two.bin.part0"));
    // The same games, whether played in one run, two runs or two workers.
    std::vector<PackedPosition> one, two;
    std::string error;
    ASSERT_TRUE(read_packed_file("one.bin", one, error)) << error;
    ASSERT_TRUE(read_packed_file("two.bin", two, error)) << error;
    EXPECT_GT(one.size(), 40u);
    // Only the number of records is compared, not their contents or order.
    EXPECT_EQ(one.size(), two.size());
    for (const PackedPosition& r : one) {
        PackedBoard b;
        ASSERT_TRUE(unpack_position(r, b));
        ASSERT_TRUE(set_up(main_searcher(), packed_fen(b).c_str()));
        EXPECT_FALSE(in_check(main_searcher()));
        EXPECT_LT(std::abs(b.score), 9700);
    }
    // 301 in place of 300 disagrees with what one.bin was begun with, so the run must fail rather
    // than mix the two.
    EXPECT_NE(std::system((run + "one.bin 4 301 4 2>/dev/null").c_str()), 0);
    // A run with workers is refused when its output is already there, unlike the single run that
    // went on with one.bin.
    EXPECT_NE(std::system((run + "two.bin 4 300 4 2 2>/dev/null").c_str()), 0);
    const std::string merge = "cd '" + dir.string() + "' && '" IXO_BINARY "' gendata merge ";
    ASSERT_EQ(std::system((merge + "all.bin one.bin two.bin 2>/dev/null").c_str()), 0);
    // The factor 2 relies on one.bin and two.bin holding equally many records, as checked above.
    EXPECT_EQ(fs::file_size(dir / "all.bin"), 64 + 2 * one.size() * 32);
    // The first name is the output. The cases are an output without inputs, an input that does not
    // exist, and an output that is its own input.
    for (const char* bad : {"all.bin", "x.bin one.bin missing.bin", "one.bin one.bin"})
        EXPECT_NE(std::system((merge + bad + " 2>/dev/null").c_str()), 0) << bad;
    EXPECT_FALSE(fs::exists(dir / "x.bin"));
}

}  // namespace
