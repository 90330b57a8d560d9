# The two commands of README.md: `make demo` and `make test`. Both install what is
# missing (scripts/setup.sh), build, then do their one job.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: demo test build setup clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_DEV_OVERRIDES=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)/quorvel-engine
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out; \
	else echo "No display here; on a desktop, open the results with: $(BUILD)/quorvel-desktop --results $(BUILD)/demo-out"; fi

clean:
	rm -rf $(BUILD)
