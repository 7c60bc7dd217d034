# What turns the Windows window's executable into something to hand to a user: its resources (the
# icon rendered from the logo, the version information, the application manifest) and the per-user
# installer built with Debian's makensis. Included by cmake/TvrlWindows.cmake; the window's
# CMakeLists calls the two functions once the WebView2 SDK is found.
#
#   tvrl_windows_resources(<target>)
#   tvrl_windows_installer(<exe target> <WebView2Loader.dll>)
include_guard(GLOBAL)
include(TvrlIcon)

# windres, through CMake's RC language (the toolchain names the compiler).
enable_language(RC)

set(TVRL_PUBLISHER "TVRL")
set(TVRL_VERSION_QUAD
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," TVRL_VERSION_COMMAS "${TVRL_VERSION_QUAD}")
# The copyright line of packaging/copyright, in Russian as every text the user sees.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright copyright_line ENCODING UTF-8
  REGEX "^Copyright © ")
if(NOT copyright_line MATCHES "^Copyright © ([0-9]+(-[0-9]+)?) ([^.]+)\\.")
  message(FATAL_ERROR "packaging/copyright: no line \"Copyright © <year> <holder>.\"")
endif()
set(TVRL_LEGAL_COPYRIGHT "© ${CMAKE_MATCH_1} ${CMAKE_MATCH_3}. Все права защищены.")
set(TVRL_WINDOWS_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)

# The pictures, made once for both functions (target tvrl_windows_artwork): the .ico (16 to 64 px
# as bitmaps, 256 px as PNG, as Windows expects) and the installer's side panel, the white logo on
# the interface's navy.
function(_tvrl_windows_artwork)
  if(TARGET tvrl_windows_artwork)
    return()
  endif()
  find_program(TVRL_ICOTOOL icotool)
  find_program(TVRL_CONVERT convert)
  if(NOT TVRL_ICOTOOL OR NOT TVRL_CONVERT)
    message(FATAL_ERROR "icotool or ImageMagick's convert is missing (they make the Windows icon "
      "and the installer's picture): run scripts/install-deps")
  endif()
  tvrl_icon(${TVRL_WINDOWS_ARTWORK} tvrl 16 24 32 48 64 256)
  list(POP_BACK TVRL_ICON_PNGS large)
  add_custom_command(OUTPUT ${TVRL_WINDOWS_ICON}
    COMMAND ${TVRL_ICOTOOL} --create --output=${TVRL_WINDOWS_ICON} ${TVRL_ICON_PNGS}
      --raw=${large}
    DEPENDS ${TVRL_ICON_PNGS} ${large}
    COMMENT "Making the Windows icon"
    VERBATIM)
  set(logo ${PROJECT_SOURCE_DIR}/ui/public/logo_white.svg)
  set(logo_png ${TVRL_WINDOWS_ARTWORK}/logo_white.png)
  add_custom_command(OUTPUT ${TVRL_WINDOWS_PANEL}
    COMMAND ${RSVG_CONVERT} --width 128 --output ${logo_png} ${logo}
    COMMAND ${TVRL_CONVERT} -size 164x314 "xc:#0f1f3d" ${logo_png} -gravity north -geometry +0+40
      -composite BMP3:${TVRL_WINDOWS_PANEL}
    DEPENDS ${logo}
    COMMENT "Making the installer's side panel"
    VERBATIM)
  add_custom_target(tvrl_windows_artwork DEPENDS ${TVRL_WINDOWS_ICON} ${TVRL_WINDOWS_PANEL})
endfunction()
set(TVRL_WINDOWS_ARTWORK ${CMAKE_BINARY_DIR}/windows-artwork)
set(TVRL_WINDOWS_PANEL ${TVRL_WINDOWS_ARTWORK}/panel.bmp)
set(TVRL_WINDOWS_ICON ${TVRL_WINDOWS_ARTWORK}/tvrl.ico)

# Adds the icon, the version information and the manifest to an executable target.
function(tvrl_windows_resources target)
  _tvrl_windows_artwork()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(manifest ${folder}/${target}.exe.manifest)
  set(rc ${folder}/${target}.rc)
  configure_file(${TVRL_WINDOWS_PACKAGE_DIR}/tvrl.exe.manifest.in ${manifest} @ONLY)
  configure_file(${TVRL_WINDOWS_PACKAGE_DIR}/tvrl.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TVRL_WINDOWS_ICON};${manifest}")
  add_dependencies(${target} tvrl_windows_artwork)
endfunction()

# Adds the target tvrl_installer, which builds tvrl-<version>-setup.exe in the build folder from
# the executable, the WebView2 loader beside it and the licence texts (TVRL's and the WebView2
# SDK's, TVRL_WEBVIEW2_LICENSE), and with the tests on, the test windows_installer: under Wine
# and Xvfb, an install and upgrade, the installed program, and the uninstall
# (packaging/windows/test-installer).
function(tvrl_windows_installer target loader)
  _tvrl_windows_artwork()
  find_program(TVRL_MAKENSIS makensis)
  if(NOT TVRL_MAKENSIS)
    message(FATAL_ERROR "makensis is missing (it builds the Windows installer): run scripts/install-deps")
  endif()
  if(NOT EXISTS "${TVRL_WEBVIEW2_LICENSE}")
    message(FATAL_ERROR "tvrl_windows_installer: TVRL_WEBVIEW2_LICENSE (the WebView2 SDK's "
      "LICENSE.txt) is not set or missing")
  endif()
  set(script ${TVRL_WINDOWS_PACKAGE_DIR}/tvrl.nsi)
  set(copyright ${PROJECT_SOURCE_DIR}/packaging/copyright)
  # The installer carries the program without its symbol table; the build keeps the full one.
  set(program ${CMAKE_CURRENT_BINARY_DIR}/${target}-installer/tvrl.exe)
  add_custom_command(OUTPUT ${program}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${program} $<TARGET_FILE:${target}>
    DEPENDS ${target}
    VERBATIM)
  # makensis reads its arguments in the locale's character set: the Russian texts need UTF-8.
  set(makensis ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${TVRL_MAKENSIS} -V2 -NOCD
    -DPUBLISHER=${TVRL_PUBLISHER} "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
    "-DLEGAL_COPYRIGHT=${TVRL_LEGAL_COPYRIGHT}"
    -DPROGRAM=${program} -DLOADER=${loader} -DICON=${TVRL_WINDOWS_ICON}
    -DPANEL=${TVRL_WINDOWS_PANEL}
    -DCOPYRIGHT=${copyright} -DWEBVIEW2_LICENSE=${TVRL_WEBVIEW2_LICENSE})
  set(inputs ${program} ${loader} ${TVRL_WINDOWS_ICON} ${TVRL_WINDOWS_PANEL} ${copyright}
    ${TVRL_WEBVIEW2_LICENSE} ${script})
  set(setup ${CMAKE_BINARY_DIR}/tvrl-${PROJECT_VERSION}-setup.exe)
  add_custom_command(OUTPUT ${setup}
    COMMAND ${makensis} -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${TVRL_VERSION_QUAD}
      -DOUTFILE=${setup} ${script}
    DEPENDS ${inputs}
    COMMENT "Building the installer tvrl-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  set(outputs ${setup})

  if(TVRL_BUILD_TESTS)
    # The older version that the upgrade replaces: the same installer as version 0.0.0.
    set(older ${CMAKE_CURRENT_BINARY_DIR}/installer-test/tvrl-0.0.0-setup.exe)
    add_custom_command(OUTPUT ${older}
      COMMAND ${makensis} -DVERSION=0.0.0 -DVERSION_QUAD=0.0.0.0 -DOUTFILE=${older} ${script}
      DEPENDS ${inputs}
      COMMENT "Building an installer of version 0.0.0 for the upgrade test"
      VERBATIM)
    list(APPEND outputs ${older})
    find_program(TVRL_XVFB_RUN xvfb-run REQUIRED)
    # The installed program needs a display. The test keeps a tvrl.exe running for a while: the
    # tests that start tvrl.exe take the same lock, so none of them meets it as a first instance.
    add_test(NAME windows_installer
      COMMAND ${TVRL_XVFB_RUN} -a ${CMAKE_COMMAND} -E env ${TVRL_WINE_GUI_ENV} WINE=${TVRL_WINE}
        LC_ALL=C.UTF-8 VERSION=${PROJECT_VERSION}
        bash ${TVRL_WINDOWS_PACKAGE_DIR}/test-installer ${setup} ${older})
    set_tests_properties(windows_installer PROPERTIES FIXTURES_REQUIRED wine_gui_prefix TIMEOUT 300
      RESOURCE_LOCK tvrl_exe)
  endif()
  add_custom_target(tvrl_installer ALL DEPENDS ${outputs})
  add_dependencies(tvrl_installer tvrl_windows_artwork)
endfunction()
