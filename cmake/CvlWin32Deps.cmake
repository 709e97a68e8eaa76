# The dependencies of the 32-bit Windows build (included by the top-level CMakeLists.txt when
# WIN32). Debian has no MinGW packages of libcurl and the 7-Zip plug-in, so cmake/win32-deps builds
# both from Debian's source packages, here at configure time: find_package needs libcurl's
# config files before the launcher's targets exist. Its stamps make later configures quick.
# The tests' GoogleTest and cpp-httplib are built from Debian's sources beside the launcher's
# targets; nlohmann JSON is header-only. None of the host's include folders goes onto the cross
# compiler's path, where /usr/include would shadow the MinGW headers.

# COM interfaces derive from the SDK's IUnknown, which has no virtual destructor by design (objects
# delete themselves in Release); the Linux build keeps the check for every other class.
add_compile_options(-Wno-non-virtual-dtor)
# Floating point in SSE2 registers, as on x86_64: the x87 unit's extra precision changes results
# that must be exact in double precision (the progress bar's 556 / 100 * 75 is 416, not 417).
add_compile_options(-msse2 -mfpmath=sse)

set(CVL_WIN32_DEPS_DIR "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Build folder of cmake/win32-deps")
set(CVL_DEBIAN_SOURCES "/var/cache/corvela-src" CACHE PATH "Folder with the .dsc of 7zip and curl")
set(deps_prefix "${CVL_WIN32_DEPS_DIR}/prefix")

if(NOT EXISTS "${deps_prefix}/lib/libcurl.a" OR NOT EXISTS "${deps_prefix}/bin/7z.dll")
  message(STATUS "Building libcurl and 7z.dll for Windows in ${CVL_WIN32_DEPS_DIR} (logs there)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/cmake/win32-deps -B ${CVL_WIN32_DEPS_DIR}
      -G "Unix Makefiles"
      -DCVL_DEBIAN_SOURCES=${CVL_DEBIAN_SOURCES}
      -DCVL_DEPS_PREFIX=${deps_prefix}
      -DCVL_MINGW_TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
      -DCVL_DEPS_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
    RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${CVL_WIN32_DEPS_DIR} -j2 RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building the Windows dependencies failed (${rc}); see ${CVL_WIN32_DEPS_DIR}")
  endif()
endif()

find_package(CURL 7.88 CONFIG REQUIRED PATHS ${deps_prefix} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(CVL_SEVENZIP_PLUGIN "${deps_prefix}/bin/7z.dll" CACHE FILEPATH "The 7-Zip plug-in embedded as resource DLL 141")

# Header-only libraries through a folder of links, so that only they are visible.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY ${host_headers})
if(NOT EXISTS ${host_headers}/nlohmann AND EXISTS /usr/include/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${host_headers}/nlohmann SYMBOLIC)
endif()
if(NOT EXISTS ${host_headers}/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann JSON not found in /usr/include (nlohmann-json3-dev)")
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
# The links folder itself: "nlohmann/.." would resolve through the link to /usr/include.
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${host_headers})

# The installation's UUIDs come from UuidCreate on Windows; the target keeps the Linux name.
add_library(PkgConfig::UUID INTERFACE IMPORTED)
target_link_libraries(PkgConfig::UUID INTERFACE rpcrt4)

if(BUILD_TESTING)
  # The tests' loopback server, cpp-httplib, from its Debian source package (dpkg-source applies
  # Debian's patches). Debian's binary package splits the upstream header into declarations and
  # one compiled file, as upstream's split.py does: the same split here lets the test programs
  # include the short header and compile the code once.
  set(httplib_src "${CMAKE_BINARY_DIR}/httplib-src")
  set(httplib_split "${CMAKE_BINARY_DIR}/httplib")
  if(NOT EXISTS ${httplib_split}/httplib.cc)
    # The source of the version the Linux build uses; its file name holds the version without
    # the epoch.
    execute_process(COMMAND dpkg-query -W -f=\${source:Version} libcpp-httplib-dev
      OUTPUT_VARIABLE httplib_version RESULT_VARIABLE rc)
    string(REGEX REPLACE "^[0-9]+:" "" httplib_version "${httplib_version}")
    set(httplib_dsc "${CVL_DEBIAN_SOURCES}/cpp-httplib_${httplib_version}.dsc")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${httplib_dsc})
      message(FATAL_ERROR "No ${httplib_dsc} for the installed libcpp-httplib-dev: "
                          "run CVL_WINDOWS=1 scripts/install-deps")
    endif()
    file(REMOVE_RECURSE ${httplib_src})
    execute_process(COMMAND dpkg-source --no-check -x ${httplib_dsc} ${httplib_src}
      OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${httplib_src}/httplib.h)
      message(FATAL_ERROR "Unpacking ${httplib_dsc} failed (${rc})")
    endif()
    # The code is the part between the two border lines, without its "inline"s.
    set(border "// ----------------------------------------------------------------------------\n")
    file(READ ${httplib_src}/httplib.h whole)
    string(FIND "${whole}" "${border}" first)
    string(FIND "${whole}" "${border}" last REVERSE)
    string(LENGTH "${border}" border_length)
    if(first EQUAL -1 OR first EQUAL last)
      message(FATAL_ERROR "${httplib_src}/httplib.h has not the two border lines split.py expects")
    endif()
    math(EXPR code_start "${first} + ${border_length}")
    math(EXPR code_length "${last} - ${code_start}")
    math(EXPR tail_start "${last} + ${border_length}")
    string(SUBSTRING "${whole}" 0 ${first} head)
    string(SUBSTRING "${whole}" ${code_start} ${code_length} code)
    string(SUBSTRING "${whole}" ${tail_start} -1 tail)
    string(REPLACE "inline " "" code "${code}")
    file(WRITE ${httplib_split}/httplib.h "${head}${tail}")
    # Renamed into place whole: its presence says the split is done.
    file(WRITE ${httplib_split}/httplib.cc.part
      "#include \"httplib.h\"\nnamespace httplib {\n${code}} // namespace httplib\n")
    file(RENAME ${httplib_split}/httplib.cc.part ${httplib_split}/httplib.cc)
  endif()
  add_library(cvl_httplib STATIC ${httplib_split}/httplib.cc)
  target_include_directories(cvl_httplib SYSTEM PUBLIC ${httplib_split})
  target_link_libraries(cvl_httplib PUBLIC ws2_32 crypt32)
  # Not the project's code: its warnings are upstream's to mend.
  target_compile_options(cvl_httplib PRIVATE -w)
  add_library(PkgConfig::HTTPLIB ALIAS cvl_httplib)

  # Debian's GoogleTest sources, built by the cross compiler beside the launcher's targets.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
  # ctest runs the test programs, and gtest_discover_tests lists their tests, through Wine in a
  # prefix of the build folder's own (made on first use), with Wine's debug chatter off.
  find_program(CVL_WINE wine REQUIRED)
  set(CVL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the test runs")
  # Neither winemenubuilder nor control.exe (see scripts/lib/windows.sh for why), and the players'
  # Chinese locale, code page 936 (make_wine_prefix there adds the CJK font).
  set(CMAKE_CROSSCOMPILING_EMULATOR env -u LANGUAGE LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
    WINEPREFIX=${CVL_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe,control.exe=d ${CVL_WINE})
endif()
