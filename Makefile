# Commandes de TavuGestion : make run (lancer), make test (tester)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_OPTIONS ?=

.PHONY: deps configure build run test compiler-asan compiler-tsan test-asan test-tsan bench bench-rapide clean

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

# Arborescences de contrôle, optimisées moins, avec les sanitiseurs de GCC ; le
# premier rapport arrête le test et le fait échouer. Elles compilent la logique et
# ses tests (les écrans restent dans make test).
SANITISEURS_CMAKE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
SUPPRESSIONS = $(CURDIR)/scripts/sanitiseurs
TESTS_ASAN = test_commun test_app test_tavustock test_fils
SUITES_ASAN = ^(commun|app|tavustock|fils):
# Soixante connexions simultanées coûtent une minute de calcul sous ASan et
# dépassent les délais du serveur : ce test reste aux suites ordinaire et TSan.
HORS_ASAN = ConnexionsSimultaneesToutesServies

# compiler-asan et compiler-tsan compilent seulement (.ci/run les lance pendant la
# compilation ordinaire) ; test-asan et test-tsan compilent puis lancent les tests.
compiler-asan: deps
	cmake -S . -B build-asan -G Ninja $(SANITISEURS_CMAKE) -DTAVU_SANITISEURS=address,undefined
	@cmake --build build-asan -j $(JOBS) --target $(TESTS_ASAN)

test-asan: compiler-asan
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0 \
	  LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SUPPRESSIONS)/ubsan.supp \
	  ctest --output-on-failure -j $(JOBS) -R '$(SUITES_ASAN)' -E '$(HORS_ASAN)'

compiler-tsan: deps
	cmake -S . -B build-tsan -G Ninja $(SANITISEURS_CMAKE) -DTAVU_SANITISEURS=thread
	@cmake --build build-tsan -j $(JOBS) --target test_fils

test-tsan: compiler-tsan
	cd build-tsan && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(SUPPRESSIONS)/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -R '^fils:'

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
