# How fast a build is made, not what it makes: CI's two cores build the tree four times
# (scripts/test.sh), so it turns all three on; a user's build keeps full debug info and compiles
# file by file unless asked. docs/checks.md gives the times.
find_program(WICKSPIN_LLD_PROGRAM ld.lld)
if(WICKSPIN_LLD_PROGRAM)
  set(lld_default ON)
else()
  set(lld_default OFF)
endif()
option(WICKSPIN_LLD "Link with lld (Debian's lld), several times faster than ld.bfd" ${lld_default})
option(WICKSPIN_LINE_TABLES_ONLY
  "Debug info of file and line only (-g1): stacks name the lines; a debugger sees no variables" OFF)
option(WICKSPIN_UNITY_BUILD
  "Compile each library's and program's files a batch at a time (test programs file by file)" OFF)

if(WICKSPIN_LLD)
  if(NOT WICKSPIN_LLD_PROGRAM)
    message(FATAL_ERROR "WICKSPIN_LLD is on but ld.lld is missing (install lld, scripts/install-deps.sh)")
  endif()
  target_link_options(wickspin_defaults INTERFACE -fuse-ld=lld)
endif()
# After the build type's -g on the command line, so it wins.
if(WICKSPIN_LINE_TABLES_ONLY)
  target_compile_options(wickspin_defaults INTERFACE -g1)
endif()
# The headers of Boost.Asio and Beast cost more than most files' own code: a batch of a library's
# files parses them, and instantiates their templates, once. Test programs stay file by file
# (wickspin_test): their files name their helpers alike. Two files of one library must not define
# the same name in an anonymous namespace; GCC's warning about a class with a member of such a type
# takes every file of a batch for a header, so it is left to the file-by-file builds.
if(WICKSPIN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(wickspin_defaults INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endif()
