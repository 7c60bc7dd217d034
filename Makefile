# Thin entry points over CMake, npm and the test scripts. See README.md.
SHELL := /bin/bash
.DEFAULT_GOAL := run
SESSION := scripts/desktop-session

.PHONY: deps build run test test-native test-ui test-e2e bench format clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	@scripts/run-demo build/dev

test: deps
	@$(MAKE) --no-print-directory test-native test-ui test-e2e

test-native:
	@for p in dev asan tsan; do \
	  echo "== native tests ($$p)"; \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p && \
	  $(SESSION) ctest --preset $$p || exit 1; \
	done

test-ui:
	@if [ -f ui/package.json ]; then echo "== interface tests"; cd ui && npm run --silent check && npm test --silent; fi

test-e2e:
	@if [ -f e2e/package.json ]; then echo "== end-to-end tests"; cmake --build --preset dev && $(SESSION) node --test e2e/tests/; fi

bench: deps
	@cmake --preset bench >/dev/null && cmake --build --preset bench
	@$(SESSION) bench/run build/bench

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build ui/dist
