# The e2e twins of pelko.exe, run under wine by tests/windows against the Linux emulator: the
# endpoint is "localhost" (WinHTTP under wine does not take a proxy whose host string is the
# target's, and the proxy test names 127.0.0.1), HTTP on PELKO_WINE_E2E_PORT and HTTPS on the
# port after it. The Linux build with -DPELKO_WINDOWS_BUILD_DIR=this tree runs them.
set(PELKO_WINE_E2E_PORT 18935 CACHE STRING "Port of the emulator that pelko-e2e.exe talks to")
math(EXPR PELKO_WINE_E2E_TLS_PORT "${PELKO_WINE_E2E_PORT} + 1")
# Wine runs slower than Linux; the silence limit is still short enough for the tests to wait out.
pelko_settings_library(pelko_settings_wine "http://localhost:${PELKO_WINE_E2E_PORT}" "" 10000)
add_executable(pelko-e2e src/main.cpp)
target_link_libraries(pelko-e2e PRIVATE pelko_lib pelko_settings_wine)
pelko_settings_library(pelko_settings_wine_tls "https://localhost:${PELKO_WINE_E2E_TLS_PORT}" ""
  10000)
add_executable(pelko-e2e-tls src/main.cpp)
target_link_libraries(pelko-e2e-tls PRIVATE pelko_lib pelko_settings_wine_tls)
