# The header-only libraries the WebAssembly build compiles against. Emscripten's sysroot has none
# of Debian's packages, and a whole /usr/include would put glibc's headers before Emscripten's
# libc, so each library's own header folder is linked into a folder of the build and only that
# folder is searched. fmt is used in its header-only form: Debian's libfmt is built for the host.
set(JW_WEB_SYSTEM_INCLUDE "/usr/include"
    CACHE PATH "Where Debian's fmt, nlohmann and CLI headers are")
set(JW_WEB_HEADERS ${PROJECT_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${JW_WEB_HEADERS})
foreach(dir fmt nlohmann CLI)
  if(NOT EXISTS ${JW_WEB_SYSTEM_INCLUDE}/${dir})
    message(FATAL_ERROR "the WebAssembly build needs ${JW_WEB_SYSTEM_INCLUDE}/${dir} "
                        "(bash scripts/deps.sh installs it)")
  endif()
  file(CREATE_LINK ${JW_WEB_SYSTEM_INCLUDE}/${dir} ${JW_WEB_HEADERS}/${dir} SYMBOLIC)
endforeach()

add_library(jw_web_fmt INTERFACE)
target_include_directories(jw_web_fmt SYSTEM INTERFACE ${JW_WEB_HEADERS})
target_compile_definitions(jw_web_fmt INTERFACE FMT_HEADER_ONLY=1)
add_library(jw_fmt ALIAS jw_web_fmt)
add_library(jw_web_json INTERFACE)
target_include_directories(jw_web_json SYSTEM INTERFACE ${JW_WEB_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS jw_web_json)
add_library(CLI11::CLI11 ALIAS jw_web_json)
