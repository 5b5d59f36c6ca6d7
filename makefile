# A thin wrapper over CMake for engine-testing frameworks: "make EXE=NAME"
# builds a Release binary and puts it beside this file as NAME. PGO=ON
# makes it profile-guided where the compiler allows (it measured no faster;
# docs/development.md), falling back to the plain build when that fails.
EXE ?= ixo
BUILD_DIR ?= build-make
PGO ?= OFF

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF -DIXO_PGO=$(PGO) -DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --target ixo -j || { \
	  cmake -S . -B $(BUILD_DIR) -DIXO_PGO=OFF && cmake --build $(BUILD_DIR) --target ixo -j; }
	rm -f $(EXE) && cp $(BUILD_DIR)/ixo $(EXE)

clean:
	rm -rf $(BUILD_DIR)
