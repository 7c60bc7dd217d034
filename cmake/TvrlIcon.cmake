# The application icon: the square mark at the left of ui/public/logo.svg, cropped to an SVG of its
# own (packaging/icon.cmake) and rendered to PNGs with rsvg-convert at build time.
#
# tvrl_icon(<folder> <name> <size>...) adds the rules for <folder>/<name>.svg and
# <folder>/<size>/<name>.png, and sets TVRL_ICON_SVG and TVRL_ICON_PNGS (in the order of the sizes)
# in the caller's scope.
include_guard(GLOBAL)

function(tvrl_icon folder name)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing (it renders the icons): run scripts/install-deps")
  endif()
  set(logo ${PROJECT_SOURCE_DIR}/ui/public/logo.svg)
  set(crop ${PROJECT_SOURCE_DIR}/packaging/icon.cmake)
  set(svg ${folder}/${name}.svg)
  add_custom_command(OUTPUT ${svg}
    COMMAND ${CMAKE_COMMAND} -DLOGO=${logo} -DICON=${svg} -P ${crop}
    DEPENDS ${logo} ${crop}
    COMMENT "Cropping the application icon from the logo"
    VERBATIM)
  set(pngs "")
  foreach(size IN LISTS ARGN)
    set(png ${folder}/${size}/${name}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${size}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(TVRL_ICON_SVG ${svg} PARENT_SCOPE)
  set(TVRL_ICON_PNGS ${pngs} PARENT_SCOPE)
endfunction()
