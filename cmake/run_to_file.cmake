# Runs PROGRAM with ARGS (a ;-list) and writes its standard output to OUTPUT, for build-time
# generated files. A failing run fails the build and leaves no partial file behind, so a later
# build tries again instead of installing half a page.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${status}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
