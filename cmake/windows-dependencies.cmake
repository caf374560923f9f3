# Dependencies of the Windows cross build, from the prefix that scripts/setup-windows fills:
# yaml-cpp and utf8proc built for mingw from Debian's source packages, fmt and nlohmann-json
# staged there as symlinks to Debian's headers. The same target names as on Linux, so the
# layers' CMakeLists need no second spelling.
include_directories(SYSTEM ${PELKO_MINGW_PREFIX}/include)
add_compile_definitions(UTF8PROC_STATIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE
  _UNICODE)

add_library(fmt::fmt-header-only INTERFACE IMPORTED)
set_target_properties(fmt::fmt-header-only PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set(UTF8PROC_INCLUDE_DIRS ${PELKO_MINGW_PREFIX}/include)

# Every exe stands alone: the C++ runtime and winpthread linked in, only system DLLs imported.
add_link_options(-static)
