# Turns the scdoc source of a manual page into roff: cmake -DSCDOC=... -DINPUT=... -DOUTPUT=...
# [-DDATE_EPOCH=...] -P man_page.cmake. The page's date is the given epoch, so rebuilding an
# unchanged tree gives the same bytes.
if(DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${DATE_EPOCH}")
endif()
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.tmp"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "scdoc failed on ${INPUT}: ${errors}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
