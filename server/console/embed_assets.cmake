# Writes OUT, a C++ file that holds the console's stylesheet (CSS) and script (JS) as text, so the
# server serves them from its binary and an installed console needs no files of its own.
file(READ ${CSS} css)
file(READ ${JS} js)
foreach(text IN ITEMS "${css}" "${js}")
  string(FIND "${text}" ")wickspin_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "a console asset holds the text that ends the string it is embedded in")
  endif()
endforeach()
file(WRITE ${OUT} "// Made by server/console/embed_assets.cmake from server/console/assets/: do not edit.
#include \"server/console/console_assets.h\"

namespace wickspin::console {

const std::string_view console_css = R\"wickspin_asset(${css})wickspin_asset\";
const std::string_view console_js = R\"wickspin_asset(${js})wickspin_asset\";

} // namespace wickspin::console
")
