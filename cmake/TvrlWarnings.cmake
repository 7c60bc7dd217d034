# Warnings are errors in the project's own code; third-party headers come in as system includes.
function(tvrl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  # The fuzz build uses clang, whose warnings differ from the compiler every other build uses:
  # there they are shown, not fatal.
  if(NOT TVRL_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
