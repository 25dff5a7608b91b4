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
if(WICKSPIN_SANITIZE AND WICKSPIN_SANITIZE_THREADS)
  message(FATAL_ERROR "WICKSPIN_SANITIZE and WICKSPIN_SANITIZE_THREADS exclude each other: use two build folders")
endif()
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
if(WICKSPIN_SANITIZE_THREADS)
  # GCC warns that the fences inside the standard library and Boost are not modelled; the atomics are.
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=thread)
endif()

# wickspin_runs(TARGET EXECUTABLES...): TARGET starts the project's EXECUTABLES (wickspin,
# wickspin-server, wickspin-idp): each is built first and its path given as WICKSPIN_CLIENT_BINARY,
# WICKSPIN_SERVER_BINARY or WICKSPIN_IDP_BINARY.
function(wickspin_runs target)
  set(binary_macro_wickspin WICKSPIN_CLIENT_BINARY)
  set(binary_macro_wickspin-server WICKSPIN_SERVER_BINARY)
  set(binary_macro_wickspin-idp WICKSPIN_IDP_BINARY)
  foreach(executable IN LISTS ARGN)
    if(NOT DEFINED binary_macro_${executable})
      message(FATAL_ERROR "${target}: RUNS knows no executable ${executable}")
    endif()
    target_compile_definitions(${target} PRIVATE ${binary_macro_${executable}}="$<TARGET_FILE:${executable}>")
    add_dependencies(${target} ${executable})
  endforeach()
endfunction()

# The test programs that carry the label `threads` and the binaries they start: what the
# ThreadSanitizer build of scripts/test.sh builds (and `ctest -L '^threads$'` runs).
add_custom_target(wickspin_threads_tests)

# wickspin_test(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT SECONDS] [RUNS EXECUTABLES...]
#               [DEFINITIONS ...]): one GoogleTest executable registered with CTest; nothing when
# BUILD_TESTING is off. TIMEOUT for tests that play whole tournaments, longer than the run's default.
# RUNS names the project's executables the test starts (wickspin, wickspin-server, wickspin-idp):
# each is built first and its path given as WICKSPIN_CLIENT_BINARY, WICKSPIN_SERVER_BINARY or
# WICKSPIN_IDP_BINARY. The label `threads` marks a test whose code under test runs threads: CI
# builds and runs it under ThreadSanitizer too.
function(wickspin_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RUNS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE wickspin_defaults GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  wickspin_runs(${name} ${ARG_RUNS})
  if(threads IN_LIST ARG_LABELS)
    add_dependencies(wickspin_threads_tests ${name})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  include(GoogleTest)
  # gtest_discover_tests cannot carry a list of labels (its separators are lost on the way): it
  # gives every test the first label, and a script CTest reads after the discovered tests gives
  # them all (to the tests GoogleTest lists, which leaves out names with square brackets).
  set(properties "")
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 first_label)
    list(APPEND properties LABELS ${first_label})
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  # A parallel ctest starts the costliest tests first (until its own timings of a run replace
  # these): the ones that play through the shipped programs take tens of seconds, a whole
  # tournament minutes, so they run beside the quick ones instead of after them.
  if(ARG_TIMEOUT)
    list(APPEND properties COST 100)
  elseif(ARG_RUNS)
    list(APPEND properties COST 10)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_tests PROPERTIES ${properties})
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_script}"
         "if(DEFINED ${name}_tests)\n  set_tests_properties(\${${name}_tests} PROPERTIES LABELS [==[${ARG_LABELS}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
  endif()
endfunction()

# wickspin_test_library(NAME SOURCES... LIBS ... [RUNS EXECUTABLES...]): a static library of
# testsupport/ that only tests link; nothing when BUILD_TESTING is off. RUNS as for wickspin_test.
function(wickspin_test_library name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;RUNS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE wickspin_defaults)
  wickspin_runs(${name} ${ARG_RUNS})
endfunction()
