# The unit tests under wine: each layer's tests as on Linux, less the files that test POSIX
# itself (pseudo-terminals, descriptors, signals, modes), libcurl or need the local HTTP servers
# of src/testing. Every test exe's main stops a crash with a fixed exit status, which wine
# otherwise reports as 0 now and then (platform/test_main_win32.cpp).
set(PELKO_POSIX_ONLY_TESTS
  client/sender_stack_test.cpp
  commands/common_flags_test.cpp
  commands/output_flags_test.cpp
  config/app_directory_test.cpp
  net/curl_http_doer_test.cpp
  net/curl_loader_test.cpp
  net/retrying_http_client_test.cpp
  output/progress/progress_test.cpp
  output/sinks/sinks_test.cpp
  output/writers/results_writers_test.cpp
  platform/file_kind_test.cpp
  platform/file_utils_test.cpp
  platform/interrupt_test.cpp
  platform/terminal_test.cpp
)

# Single tests of otherwise portable files that check a POSIX rule or need what wine lacks.
set(PELKO_POSIX_ONLY_CASES
  # Permission bits: Windows keeps access lists instead.
  LockedFile.NewFileIsPrivateAndRefusesAnExistingName
  MakePrivateDirectories.CreatesMissingParentsPrivateAndLeavesExistingOnesAlone
  LedgerRecorderTest.FileLivesExactlyWhileDocumentsAreOutstanding
  # Wine keeps the name of a deleted file that is still open (Windows 10 drops it at once).
  LockedFile.RemovedFileCannotBeLockedByName
  # POSIX rules: the ledger under ~/.local/state (Windows: %LOCALAPPDATA%), "/" in the names
  # of the results (Windows writes "\\"), and proxy variables whose names differ only in case
  # (one variable on Windows).
  LedgerDirectory.StateHomeFirstThenTheHomeDirectory
  HomeDirectory.NewAppDirectoryUsesItOrExplainsTheFailure
  CSVExtractionResultsFormatter.HeaderFromTheFirstResult
  JsonExtractionResultsFormatter.FilenameFirstThenTheResult
  CSVClassifyResultsFormatter.HeaderAndRecord
  JsonClassifyResultsFormatter.CombinedArrayOfTwo
  ProxyEnvironment.NamesTheProxyTheEnvironmentGives
  # A directory removed while a file in it is open, and paths quoted with "\\" in messages.
  Streams.CreateTruncatesAndCopyRoundTrips
  ArgsFile.Failures
  # Symbolic links, which wine cannot make.
  GlobTest.*
  FindSharedOutputs.OnlyDistinctInputsCollide
  CheckOutputsDoNotReplaceInputs.RefusesOutputsOntoInputs
)
list(JOIN PELKO_POSIX_ONLY_CASES ":" PELKO_POSIX_ONLY_FILTER)

add_library(pelko_windows_test_main STATIC src/platform/test_main_win32.cpp)
target_link_libraries(pelko_windows_test_main PUBLIC GTest::gtest)

function(pelko_add_test name)
  set(sources)
  foreach(source ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    if(NOT rel IN_LIST PELKO_POSIX_ONLY_TESTS)
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  # The tests set variables with setenv and unsetenv, which the Windows C runtime spells
  # _putenv_s.
  target_compile_options(${name} PRIVATE
    -include ${CMAKE_SOURCE_DIR}/src/platform/test_environment_win32.h)
  target_link_libraries(${name} PRIVATE pelko_lib pelko_testing pelko_settings_test GTest::gmock
    pelko_windows_test_main)
  if(sources)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "-${PELKO_POSIX_ONLY_FILTER}")
  endif()
endfunction()
