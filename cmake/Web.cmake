# The browser build (cmake --preset web, Debian's emscripten): the native client's engine and game
# libraries compiled to WebAssembly, with the browser's front-end (client/frontend/web), platform
# (client/platform/web) and page (client/app/web). A release build for size (MinSizeRel), no tests:
# the browser tests drive the page the native build's server serves (client/frontend/web/tests).

# The header-only libraries, and nothing else of the system's include folder, on the compiler's path:
# the system's headers are for the native C library, not the browser's.
set(wickspin_web_include "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${wickspin_web_include}")
foreach(library nlohmann spdlog fmt)
  if(NOT EXISTS "/usr/include/${library}")
    message(FATAL_ERROR "the browser build needs /usr/include/${library} (scripts/install-deps.sh installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${library}" "${wickspin_web_include}/${library}" SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${wickspin_web_include}")
# spdlog and its fmt compiled into the code that uses them (Debian's spdlog takes fmt from outside).
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE "${wickspin_web_include}")
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY FMT_HEADER_ONLY)
# The page runs the game on its one thread.
add_library(Threads::Threads INTERFACE IMPORTED)

# C++20 routines need the coroutine header shim of cmake/web and tail calls for their symmetric
# transfer; the code throws and catches (JSON readers), which the browser build turns on.
# clang 14 warns that it takes the experimental coroutine names the shim gives; that is the shim's purpose.
target_compile_options(wickspin_defaults INTERFACE -fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
target_link_options(wickspin_defaults INTERFACE -fexceptions -mtail-call)
target_include_directories(wickspin_defaults SYSTEM INTERFACE "${PROJECT_SOURCE_DIR}/cmake/web")

add_subdirectory(protocol)
add_subdirectory(client/engine)
add_subdirectory(client/game)
add_subdirectory(client/net/relay)
add_subdirectory(client/net/oauth)
add_subdirectory(client/frontend/sdl) # only the pictures and the letterbox, which know no SDL
add_subdirectory(client/frontend/web)
add_subdirectory(client/platform/web)
add_subdirectory(client/app/web)
