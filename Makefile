# The two commands of README.md: `make demo` and `make test`. Both install what is
# missing (scripts/setup.sh), build, then do their one job. `make release` builds the
# programs as they ship: without the development overrides and without the benchmarks.
BUILD ?= build
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)

.PHONY: demo test build release setup clean sanitize

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_DEV_OVERRIDES=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release: setup
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_DEV_OVERRIDES=OFF \
		-DQUORVEL_BENCHMARKS=OFF >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target quorvel-engine quorvel-desktop

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own; any report fails the test that caused it.
SANITIZE_BUILD ?= build-asan
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# The desktop's tests run too, without a screen; in this build the desktop leaves the
# address space of the engines it starts open, since AddressSanitizer's shadow memory
# does not fit under its cap. They run without the leak check: Qt leaves the widgets still
# queued for deletion when a test program ends, which LeakSanitizer reports as lost.
SANITIZE_ASAN = abort_on_error=0:detect_stack_use_after_return=0
DESKTOP_TESTS = ^desktop_

sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_DEV_OVERRIDES=ON \
		-DQUORVEL_BENCHMARKS=OFF -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ASAN_OPTIONS=$(SANITIZE_ASAN) UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) -E "$(DESKTOP_TESTS)"
	@cd $(SANITIZE_BUILD) && ASAN_OPTIONS=$(SANITIZE_ASAN):detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -R "$(DESKTOP_TESTS)"

demo: build
	@bash scripts/demo.sh $(BUILD)/quorvel-engine
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out; \
	else echo "No display here; on a desktop, open the results with: $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out"; fi

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD)
