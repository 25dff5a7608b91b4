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
if(WICKSPIN_SANITIZE)
  target_compile_options(wickspin_defaults INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wickspin_defaults INTERFACE -fsanitize=address,undefined)
endif()

# wickspin_test(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT SECONDS]): one GoogleTest executable
# registered with CTest; TIMEOUT for tests that play whole tournaments, longer than the run's default.
function(wickspin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE wickspin_defaults GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  include(GoogleTest)
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
