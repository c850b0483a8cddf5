# Writes what gtia9 prints with ARGUMENTS into OUTPUT, as the build does for its manual page and
# its bash completion (gtia9/manual.h):
#   cmake -DGTIA9=PROGRAM "-DARGUMENTS=--completion;bash" -DOUTPUT=FILE -P gtia9_manual.cmake
# A failed run leaves no file behind, so that the next build runs it again.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${GTIA9}" ${ARGUMENTS}
                OUTPUT_FILE "${OUTPUT}.part"
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gtia9 ${ARGUMENTS} failed (${status}): ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
