# Shared build settings for every target of the project.

add_library(veltrix_warnings INTERFACE)
target_compile_options(veltrix_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)
# GCC 12 reports -Wrestrict and -Wstringop-* inside libstdc++'s own string and
# algorithm code at -O2 and above (false positives in inlined library code),
# which would make every optimised build fail under -Werror.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(veltrix_warnings INTERFACE -Wno-restrict -Wno-stringop-overread -Wno-stringop-overflow)
endif()
if(VELTRIX_WERROR)
  target_compile_options(veltrix_warnings INTERFACE -Werror)
endif()

# Hardening, as Debian builds its packages: fortified libc calls (they need
# the optimiser), a stack protector, position-independent executables and
# read-only relocations bound at start. The sanitizer and fuzz builds keep
# their own instrumentation instead.
if(NOT VELTRIX_SANITIZE AND NOT VELTRIX_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
# No path of the source or build tree is compiled into a program (assertions,
# debugging information), so builds in different directories are the same.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# The time the build records where a file wants one (the fonts): the
# environment's SOURCE_DATE_EPOCH, else the time of the commit, else the
# release date; never the time of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch_default "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch_default OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT epoch_default MATCHES "^[0-9]+$")
    set(epoch_default 1797811200)  # 2026-12-21, the release date of cmake/Package.cmake
  endif()
endif()
set(VELTRIX_SOURCE_DATE_EPOCH "${epoch_default}" CACHE STRING
    "Seconds since 1970 that generated files record instead of the build time")

if(VELTRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Fuzzing: every library gets coverage instrumentation and the sanitizers;
# the fuzz executables add libFuzzer's main at link time (fuzz/CMakeLists.txt).
if(VELTRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELTRIX_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The version header of the programs' --version ("veltrix/version.h").
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/include/veltrix_version/veltrix/version.h @ONLY)
add_library(veltrix_version INTERFACE)
target_include_directories(veltrix_version INTERFACE ${PROJECT_BINARY_DIR}/include/veltrix_version)

# veltrix_install_program(TARGET DESTINATION COMPONENT): installs a program.
# A build with debugging information (RelWithDebInfo, as scripts/package
# builds) also installs the program's debugging information, split off into
# lib/debug/.build-id/XX/YYYY.debug (where debuggers find it by the program's
# build ID) in COMPONENT_dbgsym; the packages strip the programs themselves.
function(veltrix_install_program target destination component)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT ${component})
  # A stripped program loses the compilers' notes as well, as Debian's own do.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()"
    COMPONENT ${component})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    return()
  endif()
  install(CODE "
    execute_process(COMMAND ${CMAKE_READELF} -n \"$<TARGET_FILE:${target}>\"
                    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
      message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> has no build ID\")
    endif()
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug --compress-debug-sections
                    \"$<TARGET_FILE:${target}>\" \"\${dir}/\${CMAKE_MATCH_2}.debug\"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD \"\${dir}/\${CMAKE_MATCH_2}.debug\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ)"
    COMPONENT ${component}_dbgsym)
  set_property(GLOBAL APPEND PROPERTY VELTRIX_DEBUG_COMPONENTS ${component})
endfunction()

# veltrix_folder_include_dir(OUT [FOLDER]): the include directory that the
# targets of a source folder (the current one unless FOLDER is given) export.
# It is a directory of the build tree that holds one symbolic link, named by
# the folder's path, to the folder itself: "storage/file.h" keeps its spelling,
# but only a target that links a library of storage/ has that directory on its
# include path, so a header of a library the target does not link is not found.
function(veltrix_folder_include_dir out)
  if(ARGC GREATER 1)
    set(source ${PROJECT_SOURCE_DIR}/${ARGV1})
  else()
    set(source ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" key ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${key})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The libraries a core may link besides other cores: plain libraries from
# Debian that bring no window system. Anything else (Qt, a UI library of ours,
# a library of unknown kind) is refused when the project is configured.
set(VELTRIX_CORE_ALLOWED
  veltrix_warnings ZLIB::ZLIB PkgConfig::LIBDEFLATE PkgConfig::ESPEAK_NG Threads::Threads ICU::uc
  ICU::i18n ICU::data)

# veltrix_core_library(NAME SOURCES... [DEPS ...])
# A core library: plain C++20, no Qt. What it links is checked once every
# target is known (veltrix_check_core_links), so a dependency added later
# with target_link_libraries is checked too.
function(veltrix_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  veltrix_folder_include_dir(include_dir)
  target_include_directories(${name} PUBLIC ${include_dir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE veltrix_warnings)
  set_property(TARGET ${name} PROPERTY VELTRIX_CORE TRUE)
  set_property(GLOBAL APPEND PROPERTY VELTRIX_CORE_LIBRARIES ${name})
endfunction()

# veltrix_core_headers(NAME): a header-only core of the current folder.
function(veltrix_core_headers name)
  add_library(${name} INTERFACE)
  veltrix_folder_include_dir(include_dir)
  target_include_directories(${name} INTERFACE ${include_dir})
  set_property(TARGET ${name} PROPERTY VELTRIX_CORE TRUE)
  set_property(GLOBAL APPEND PROPERTY VELTRIX_CORE_LIBRARIES ${name})
endfunction()

# Refuses a core that links anything but cores and VELTRIX_CORE_ALLOWED.
function(veltrix_check_core_links)
  get_property(cores GLOBAL PROPERTY VELTRIX_CORE_LIBRARIES)
  foreach(core IN LISTS cores)
    get_target_property(kind ${core} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${core} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${core} LINK_LIBRARIES)
    endif()
    if(NOT links)
      continue()
    endif()
    foreach(dep IN LISTS links)
      if(dep MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(dep ${CMAKE_MATCH_1})
      endif()
      if(dep IN_LIST VELTRIX_CORE_ALLOWED)
        continue()
      endif()
      if(TARGET ${dep})
        get_target_property(dep_is_core ${dep} VELTRIX_CORE)
        if(dep_is_core)
          continue()
        endif()
      endif()
      message(FATAL_ERROR "${core} is a core library and may link only cores and "
        "VELTRIX_CORE_ALLOWED (cmake/Veltrix.cmake), not ${dep}")
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL veltrix_check_core_links)

# veltrix_ui_library(NAME SOURCES... [DEPS ...]): a Qt Widgets library.
function(veltrix_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  veltrix_folder_include_dir(include_dir)
  target_include_directories(${name} PUBLIC ${include_dir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE veltrix_warnings)
endfunction()

# veltrix_tests_executable(NAME SOURCES...): an executable that includes the
# shared fixtures and fakes of tests/ ("tests/qt_application.h").
function(veltrix_tests_executable name)
  add_executable(${name} ${ARGN})
  veltrix_folder_include_dir(tests_include_dir tests)
  target_include_directories(${name} PRIVATE ${tests_include_dir})
endfunction()

# veltrix_test(NAME [SERIAL] SOURCES... [DEPS ...])
# One GoogleTest executable; every test in it is registered with CTest.
# SERIAL: its tests run while no other test runs (they time a real window
# manager's answers, which a machine busy with other tests can delay).
function(veltrix_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  veltrix_tests_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main veltrix_warnings)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                       RUN_SERIAL ${ARG_SERIAL} DISCOVERY_TIMEOUT 60)
endfunction()

# veltrix_bench(NAME SOURCES... [DEPS ...]): a Google Benchmark program (not run by the tests).
function(veltrix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  # The benchmarks measure over the tests' fakes ("tests/document/fake_text_device.h").
  veltrix_tests_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark veltrix_warnings)
endfunction()
