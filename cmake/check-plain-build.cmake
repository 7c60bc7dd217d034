# A plain configure, as a distributor types it (no preset, no options about automation), must
# leave WebDriver control and the test-only settings out of the program.
# Usage: cmake -DSOURCE=<checkout> -DBINARY=<scratch folder> -P check-plain-build.cmake
file(REMOVE_RECURSE "${BINARY}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -DTVRL_BUILD_DESKTOP=OFF
          -DTVRL_BUILD_DEMO_SERVER=OFF -DTVRL_BUILD_TESTS=OFF
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "a plain configure failed: ${errors}")
endif()
file(STRINGS "${BINARY}/CMakeCache.txt" automation REGEX "^TVRL_AUTOMATION:BOOL=")
file(REMOVE_RECURSE "${BINARY}")
if(NOT automation STREQUAL "TVRL_AUTOMATION:BOOL=OFF")
  message(FATAL_ERROR "a plain build compiles automation in: ${automation}")
endif()
