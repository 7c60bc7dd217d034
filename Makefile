# Thin entry points over CMake, npm and the test scripts. See README.md.
SHELL := /bin/bash
.DEFAULT_GOAL := run
SESSION := scripts/desktop-session

.PHONY: deps build run test test-native test-windows test-ui test-e2e test-host-asan test-package package package-windows bench fuzz format format-check clean

# The CRM server the packaged client talks to: `make package TVRL_API_BASE_URL=https://crm.example.ru`.
# Without it the packages are built for the demo server on this machine, the demo package with them.
DEMO_ORIGIN := http://127.0.0.1:8787
PACKAGE_ORIGIN := $(or $(TVRL_API_BASE_URL),$(DEMO_ORIGIN))

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	@scripts/run-demo build/dev

test: deps
	@$(MAKE) --no-print-directory format-check test-native test-windows test-ui test-e2e test-package

test-native:
	@for p in dev asan tsan; do \
	  echo "== native tests ($$p)"; \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p && \
	  $(SESSION) ctest --preset $$p || exit 1; \
	done

# The API client and the host logic built for Windows with mingw-w64, their tests under Wine, and
# the check that the executables import only the system's own DLLs.
test-windows:
	@echo "== Windows tests (mingw-w64, under Wine)"
	@cmake --preset windows >/dev/null && cmake --build --preset windows && ctest --preset windows

test-ui:
	@echo "== interface tests"
	@cd ui && npm run --silent check && npm test --silent

test-e2e:
	@echo "== end-to-end tests"
	@cmake --build --preset dev && $(SESSION) node --test --test-concurrency=1 e2e/tests/

# The end-to-end suite against the GTK host and the demo server built with ASan + UBSan (longer than
# test-e2e, so not part of test). The suite's own helper programs (a drag source, a window-close
# request) come from the dev build. See scripts/host-asan-e2e.
test-host-asan: deps
	@cmake --preset host-asan >/dev/null
	@cmake --build --preset host-asan --target tvrl tvrl-demo-server
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev --target tvrl-drag-source tvrl-close-request
	@$(SESSION) scripts/host-asan-e2e build/host-asan

# The release build's packages for the demo server, checked (see scripts/check-package).
test-package:
	@echo "== package checks"
	@$(MAKE) --no-print-directory package TVRL_API_BASE_URL=
	@$(SESSION) scripts/check-package build/release

# Builds only what the packages hold (not the benchmarks' programs), then the packages.
package: deps
	@cmake --preset release -DTVRL_API_BASE_URL=$(PACKAGE_ORIGIN) -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	@cmake --build --preset release --target tvrl tvrl-demo-server tvrl_packaging
	@rm -rf build/release/packages
	@cpack --config build/release/CPackConfig.cmake > build/release/cpack.log 2>&1 || { cat build/release/cpack.log; exit 1; }
	@for deb in build/release/packages/*.deb; do echo "$$deb ($$(( $$(stat -c %s $$deb) / 1024 )) KiB)"; done
	@if [ "$(PACKAGE_ORIGIN)" = "$(DEMO_ORIGIN)" ]; then \
	  echo "make package: собрано для демо-сервера $(DEMO_ORIGIN); для сервера агентства:" \
	    "make package TVRL_API_BASE_URL=https://crm.example.ru"; \
	fi

# The Windows installer for users, tvrl-<version>-setup.exe, for the same server as `make package`:
# the release cross build (no automation) with the WebView2 SDK, which dotnet restores (see
# README.md, "Windows").
WINDOWS_PACKAGE_PRESET := windows-release
package-windows: deps
	@cmake --preset $(WINDOWS_PACKAGE_PRESET) -DTVRL_API_BASE_URL=$(PACKAGE_ORIGIN) >/dev/null
	@dir=build/$(WINDOWS_PACKAGE_PRESET); \
	if ! ninja -C $$dir -t targets all | grep -q '^tvrl_installer:'; then \
	  echo "make package-windows: $$dir has no installer: the Windows window and its installer need the WebView2 SDK (dotnet, or TVRL_WEBVIEW2_SDK)"; \
	  exit 1; \
	fi; \
	cmake --build --preset $(WINDOWS_PACKAGE_PRESET) --target tvrl_installer && \
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $$dir/CMakeCache.txt) && \
	setup=$$dir/tvrl-$$version-setup.exe && \
	echo "$$setup ($$(( $$(stat -c %s $$setup) / 1024 )) KiB)"

bench: deps
	@cmake --preset bench >/dev/null && cmake --build --preset bench
	@$(SESSION) bench/run build/bench

# Each fuzz target for FUZZ_SECONDS (clang-14 with libFuzzer, ASan and UBSan); the corpora in
# fuzz/corpus replay as ordinary tests in every other build. See scripts/run-fuzz.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target tvrl_fuzz_targets
	@scripts/run-fuzz build/fuzz $(FUZZ_SECONDS)

# clang-format for the C++ (the repository's .clang-format), Prettier for ui/ and e2e/ (ui/.prettierrc.json).
# The interface's check (`npm run check`, part of test-ui) fails on unformatted TypeScript and Svelte;
# format-check is the same for the C++.
format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
	@cd ui && npm run --silent format >/dev/null

format-check:
	@echo "== C++ formatting"
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build ui/dist
