// The engine against itself: games from the initial position, book moves
// first and the search afterwards, recorded as PGN in games.pgn (truncated
// at every start). Each move is in the file as soon as it is played, under
// a Result tag of "*" until the game's result is known. A game ends on a decisive score, on a settled or drawn
// score late in the game, at mate or stalemate, or at the length the game
// record can hold.
#pragma once

constexpr int SELF_PLAY_TIME = 6000;  // read_clock units per move
constexpr int SELF_PLAY_DEPTH = 64;
constexpr int SELF_PLAY_MAX_GAMES = 255;

// Plays games (1 .. SELF_PLAY_MAX_GAMES; anything else does nothing) with
// think(timeAllowance, 0, depthLimit) for every move the book does not
// give. Games from another start position carry SetUp and FEN tags; in
// Chess960 each game without a given start has one drawn at random, and a
// Variant tag. Stops
// early, with a message, on a book move that does not parse or a search
// result without a move in a position that has one.
void self_play(int games, int timeAllowance = SELF_PLAY_TIME, int depthLimit = SELF_PLAY_DEPTH,
               const char* startFen = nullptr);
