# Cross-builds pelko.exe for 64-bit Windows with Debian's mingw-w64 (posix threads, for
# std::jthread). Libraries come from the prefix that scripts/setup-windows fills; the host's
# /usr/include is never searched. Tests run under wine64 (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{PELKO_MINGW_PREFIX})
  set(PELKO_MINGW_PREFIX "$ENV{PELKO_MINGW_PREFIX}" CACHE PATH "Libraries built for mingw")
else()
  set(PELKO_MINGW_PREFIX /opt/pelko-mingw CACHE PATH "Libraries built for mingw")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PELKO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# bookworm's wine64 is not on PATH.
find_program(PELKO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PELKO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      bash ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run_under_wine.sh ${PELKO_WINE64})
endif()
