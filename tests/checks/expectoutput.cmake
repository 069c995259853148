# cmake -DCOMMAND=<program> -DINPUT=<file> -DRESULT=<exit code>
#       [-DEXPECTED=<file>] -P expectoutput.cmake
# Runs <program> <file> and fails unless it exits with <exit code> and, when
# EXPECTED is given, prints exactly the lines of that file, with <file>
# written as SAMPLE.
execute_process(COMMAND ${COMMAND} ${INPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "${INPUT}" "SAMPLE" output "${output}")
if(NOT result STREQUAL RESULT)
    message(FATAL_ERROR "exit code ${result}, expected ${RESULT}\n${output}${errors}")
endif()
if(DEFINED EXPECTED)
    file(READ ${EXPECTED} expected)
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "output differs.\n--- expected:\n${expected}--- got:\n${output}")
    endif()
endif()
