# Commandes de TavuGestion : make run (lancer), make test (tester)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_OPTIONS ?=

.PHONY: deps configure build run test bench bench-rapide clean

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

# Chaque chemin chaud face à son plancher, temps et rapports imprimés.
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target tavu_bench
	./$(BUILD)/tavu_bench

# Petites données, une répétition : vérifie seulement que les mesures tournent.
bench-rapide: build
	@cmake --build $(BUILD) -j $(JOBS) --target tavu_bench
	TAVU_BENCH_RAPIDE=1 ./$(BUILD)/tavu_bench --benchmark_min_time=0.01

clean:
	rm -rf $(BUILD)
