# The application icon is the square mark at the left of the logo: the logo's first 32×32 units.
# Usage: cmake -DLOGO=ui/public/logo.svg -DICON=out.svg -P icon.cmake
file(READ "${LOGO}" svg)
string(REGEX REPLACE "<svg([^>]*) width=\"[0-9.]+\" height=\"[0-9.]+\" viewBox=\"[^\"]*\""
       "<svg\\1 width=\"32\" height=\"32\" viewBox=\"0 0 32 32\"" icon "${svg}")
if(icon STREQUAL svg)
  message(FATAL_ERROR "${LOGO}: the root element has no width, height and viewBox to crop")
endif()
file(WRITE "${ICON}" "${icon}")
