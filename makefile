# A thin wrapper over CMake for engine-testing frameworks: "make EXE=NAME"
# builds a Release binary and puts it beside this file as NAME.
EXE ?= ixo
BUILD_DIR ?= build-make

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DIXO_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --target ixo -j
	cp $(BUILD_DIR)/ixo $(EXE)

clean:
	rm -rf $(BUILD_DIR)
