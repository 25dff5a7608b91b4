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
if(WICKSPIN_SANITIZE)
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=address,undefined)
endif()
if(WICKSPIN_SANITIZE_THREADS)
  # GCC warns that the fences inside the standard library and Boost are not modelled; the atomics are.
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=thread)
endif()

# wickspin_test(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT SECONDS]): one GoogleTest executable
# registered with CTest; TIMEOUT for tests that play whole tournaments, longer than the run's default.
function(wickspin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE wickspin_defaults GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  include(GoogleTest)
  if(ARG_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
