# Microsoft's WebView2 SDK for the Windows window: the headers and the x64 loader DLL of one pinned
# version, restored from NuGet with `dotnet` into the build folder at configure time, or taken from
# TVRL_WEBVIEW2_SDK (a folder holding the package's contents). Never committed.
#
# Sets TVRL_WEBVIEW2_FOUND, and when found: TVRL_WEBVIEW2_INCLUDE (WebView2.h), TVRL_WEBVIEW2_LOADER
# (WebView2Loader.dll, shipped beside tvrl.exe), TVRL_WEBVIEW2_LICENSE, and
# TVRL_WEBVIEW2_BROWSER_VERSION (the runtime version the SDK was made for, which the environment
# options must name). Without dotnet and without the folder, the window is skipped with one line.

set(TVRL_WEBVIEW2_VERSION 1.0.3719.77)
# The package's SHA-512 as NuGet records it: a package that differs is refused, whatever the
# registry served.
set(TVRL_WEBVIEW2_SHA512
  "Cpq7EGgijiCN0lg1RlTZuZcRkzyo/USU9cEJMSPh6FG4PLjmTEpJ5NKuJqQ06ONnVVARCcTLf31IjjhFJUrApw==")
set(TVRL_WEBVIEW2_SDK "" CACHE PATH
  "Folder of the Microsoft.Web.WebView2 package (build/native/include/WebView2.h); empty: restore it with dotnet")

set(TVRL_WEBVIEW2_FOUND FALSE)
set(sdk ${TVRL_WEBVIEW2_SDK})
if(NOT sdk)
  set(packages ${CMAKE_BINARY_DIR}/nuget)
  set(sdk ${packages}/microsoft.web.webview2/${TVRL_WEBVIEW2_VERSION})
  if(NOT EXISTS ${sdk}/build/native/include/WebView2.h)
    # Only where PATH leads: a machine whose PATH hides dotnet builds without the window.
    find_program(TVRL_DOTNET dotnet NO_CACHE NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
    if(NOT TVRL_DOTNET)
      message(STATUS "WebView2 SDK: dotnet not found and TVRL_WEBVIEW2_SDK not set; "
        "the Windows window and its installer are skipped")
      return()
    endif()
    set(project_dir ${CMAKE_BINARY_DIR}/webview2-restore)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2/WebView2Sdk.csproj
      ${project_dir}/WebView2Sdk.csproj @ONLY)
    message(STATUS "WebView2 SDK: restoring Microsoft.Web.WebView2 ${TVRL_WEBVIEW2_VERSION} with dotnet")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
        DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
        ${TVRL_DOTNET} restore WebView2Sdk.csproj --packages ${packages}
      WORKING_DIRECTORY ${project_dir}
      RESULT_VARIABLE restored OUTPUT_VARIABLE restore_log ERROR_VARIABLE restore_log)
    if(NOT restored EQUAL 0)
      message(WARNING "WebView2 SDK: dotnet restore failed; the Windows window and its installer "
        "are skipped.\n${restore_log}")
      return()
    endif()
  endif()
  file(READ ${sdk}/microsoft.web.webview2.${TVRL_WEBVIEW2_VERSION}.nupkg.sha512 served)
  string(STRIP "${served}" served)
  if(NOT served STREQUAL TVRL_WEBVIEW2_SHA512)
    message(FATAL_ERROR "WebView2 SDK: ${sdk} is not the package this project pinned "
      "(SHA-512 ${served}); delete the folder and configure again")
  endif()
endif()

set(TVRL_WEBVIEW2_INCLUDE ${sdk}/build/native/include)
set(TVRL_WEBVIEW2_LOADER ${sdk}/build/native/x64/WebView2Loader.dll)
set(TVRL_WEBVIEW2_LICENSE ${sdk}/LICENSE.txt)
if(NOT EXISTS ${TVRL_WEBVIEW2_INCLUDE}/WebView2.h OR NOT EXISTS ${TVRL_WEBVIEW2_LOADER})
  message(FATAL_ERROR "WebView2 SDK: ${sdk} holds no build/native/include/WebView2.h or x64 loader")
endif()
file(STRINGS ${TVRL_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h version_line
  REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" TVRL_WEBVIEW2_BROWSER_VERSION "${version_line}")
if(NOT TVRL_WEBVIEW2_BROWSER_VERSION)
  message(FATAL_ERROR "WebView2 SDK: no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in ${TVRL_WEBVIEW2_INCLUDE}")
endif()
set(TVRL_WEBVIEW2_FOUND TRUE)
message(STATUS "WebView2 SDK: ${sdk} (runtime ${TVRL_WEBVIEW2_BROWSER_VERSION} or newer)")
