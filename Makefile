# The two commands of README.md: `make demo` and `make test`. Both install what is
# missing (scripts/setup.sh), build, then do their one job. `make release` builds the
# programs as they ship: without the development overrides and without the benchmarks.
BUILD ?= build
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)

.PHONY: demo test build release setup clean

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

demo: build
	@bash scripts/demo.sh $(BUILD)/quorvel-engine
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out; \
	else echo "No display here; on a desktop, open the results with: $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out"; fi

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD)
