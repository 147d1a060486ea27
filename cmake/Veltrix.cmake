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

# veltrix_core_library(NAME SOURCES... [DEPS ...])
# A core library: plain C++20, no Qt. Linking a Qt target into it is refused at configure time.
function(veltrix_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE veltrix_warnings)
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^Qt")
      message(FATAL_ERROR "${name} is a core library and must not link ${dep}")
    endif()
  endforeach()
  set_property(TARGET ${name} PROPERTY VELTRIX_CORE TRUE)
endfunction()

# veltrix_ui_library(NAME SOURCES... [DEPS ...]): a Qt Widgets library.
function(veltrix_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE veltrix_warnings)
endfunction()

# veltrix_test(NAME SOURCES... [DEPS ...] [LABELS ...])
# One GoogleTest executable; every test in it is registered with CTest.
# Tests of cores carry the label "core" so the sanitizer build can run just them.
function(veltrix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main veltrix_warnings)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

# veltrix_bench(NAME SOURCES... [DEPS ...]): a Google Benchmark program (not run by the tests).
function(veltrix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark veltrix_warnings)
endfunction()
