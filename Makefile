# Commandes de TavuGestion : make run (lancer), make test (tester)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_OPTIONS ?=

.PHONY: deps configure build run test clean

deps:
	@bash scripts/installer-paquets

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPTIONS)

configure: $(BUILD)/build.ninja

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/TavuGestion

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
