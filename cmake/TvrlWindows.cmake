# The Windows cross build (the windows presets, cmake/mingw-w64.cmake): the header-only JSON
# library, GoogleTest built from Debian's sources, Wine to run the tests, and the check that the
# executables import only the system's own DLLs.

# nlohmann/json is header-only: its folder alone is staged for the cross compiler, so that the rest
# of the build machine's /usr/include (glibc's headers) never reaches it.
set(TVRL_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${TVRL_CROSS_INCLUDE})
if(NOT EXISTS ${TVRL_CROSS_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${TVRL_CROSS_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(tvrl_nlohmann_json INTERFACE)
target_include_directories(tvrl_nlohmann_json SYSTEM INTERFACE ${TVRL_CROSS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS tvrl_nlohmann_json)

# GCC 12's -Wrestrict misreads std::string's inlined copies at -O2 and above (GCC bug 105329); the
# Linux presets keep the warning.
add_compile_options(-Wno-restrict)

# Static zlib: the executables carry it instead of shipping zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Version 0x0A00: Windows 10, the oldest system the client supports (and what WebView2 needs).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
  WIN32_LEAN_AND_MEAN)

# Wine runs the Windows programs the build needs (the embedder) and the tests: a private prefix
# under the build folder, no debug chatter, no display (they are console programs). The first test
# makes the prefix, so that parallel tests never race to create it.
find_program(TVRL_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TVRL_WINE wine64)
if(NOT TVRL_WINE)
  message(FATAL_ERROR "wine64 is not installed: run scripts/install-deps")
endif()
set(TVRL_WINE_ENV WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TVRL_WINE_ENV} DISPLAY= ${TVRL_WINE})
# The tests that show windows (tvrl.exe, the installer) run under Xvfb in a prefix of their own:
# one wineserver started without a display by the console tests could not show them a window.
set(TVRL_WINE_GUI_ENV WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-gui WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=)

if(TVRL_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  add_test(NAME windows_wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
  add_test(NAME windows_wine_gui_prefix
    COMMAND ${CMAKE_COMMAND} -E env ${TVRL_WINE_GUI_ENV} DISPLAY= ${TVRL_WINE} wineboot --init)
  set_tests_properties(windows_wine_gui_prefix PROPERTIES FIXTURES_SETUP wine_gui_prefix)
  find_program(TVRL_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
endif()

# One ctest entry per test program: starting Wine for each test case would cost more than the
# tests themselves. GoogleTest's own output lists the cases.
function(tvrl_windows_test target)
  # The code under test comes from the libraries, built with the release flags; the test programs'
  # own files only drive it, and optimising their GoogleTest and JSON templates took a third of
  # the cross build.
  target_compile_options(${target} PRIVATE -O0)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY TVRL_WINDOWS_EXECUTABLES $<TARGET_FILE:${target}>)
endfunction()

# After every program is declared: nothing but the system's own DLLs may be imported, so the
# executables run on a bare Windows with nothing shipped beside them.
function(tvrl_windows_import_check)
  get_property(executables GLOBAL PROPERTY TVRL_WINDOWS_EXECUTABLES)
  add_test(NAME windows_imports COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TVRL_OBJDUMP}
    "-DEXECUTABLES=${executables}" -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake)
endfunction()

# The resources of the window's executable (icon, version, manifest) and its installer.
include(TvrlWindowsPackage)
