# Flags every target of the project shares: strict warnings (errors only when WICKSPIN_WERROR is
# on, as CI sets it, so a compiler's false positive never breaks a user's or packager's build), and
# the sanitizers when asked.
add_library(wickspin_defaults INTERFACE)
target_compile_options(wickspin_defaults INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
if(WICKSPIN_WERROR)
  target_compile_options(wickspin_defaults INTERFACE -Werror)
endif()
target_include_directories(wickspin_defaults INTERFACE ${PROJECT_SOURCE_DIR})
# The fuzz build: every library gets libFuzzer's coverage hooks and both sanitizers, so a fuzz
# target links the instrumented code it drives (the targets add -fsanitize=fuzzer for the main).
if(WICKSPIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WICKSPIN_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Without the check of calls through function pointers: clang 14 cannot emit it beside the
  # coverage hooks in coroutines ("Cannot represent a difference across sections").
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                                                     -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=address,undefined)
endif()
if(WICKSPIN_SANITIZE)
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=address,undefined)
endif()

# wickspin_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(wickspin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE wickspin_defaults GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
