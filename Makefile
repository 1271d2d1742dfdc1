# The two set-up commands: `make run` builds and starts Tidewell, `make check` builds and runs
# every test. Both make (or reuse) the Debian 13 build root on their own.
IN_ROOT := build-aux/in-root

.PHONY: all build run check bench clean

all: build

build:
	$(IN_ROOT) build-aux/build

run:
	@if [ -z "$$DISPLAY" ]; then echo "make run: no display (DISPLAY is not set); start it from a desktop session or under Xvfb" >&2; exit 1; fi
	$(IN_ROOT) build-aux/build
	$(IN_ROOT) --user --display build/tw-app/tidewell

check:
	build-aux/tests/in-root-test
	$(IN_ROOT) build-aux/check

bench:
	$(IN_ROOT) build-aux/bench

clean:
	rm -rf build
