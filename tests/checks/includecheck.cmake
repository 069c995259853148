# cmake -DBUILD=<build folder> [-DJOBS=<n>] [-DFILTER=<regex>] -P includecheck.cmake
#
# Checks that every source file of a library compiled in unity batches
# (see vyr_library) includes what it uses: each one after the first of its
# batch is compiled on its own, syntax only (no code is made), with the
# flags of its batch as the build's compile_commands.json gives them. The
# batches hide a missing include when an earlier file of the same batch has
# it; this finds it without a second build of every library (about 1.3 CPU
# seconds a file, against a whole build with -DVYR_UNITY_BUILD=OFF).
#
# The commands go into a ninja file beside the build (include-check/), so
# they run in parallel with JOBS jobs (default 2); the first file that does
# not compile fails the check with the compiler's message. FILTER keeps only
# the files whose path matches it (for the check's own tests).

if(NOT BUILD OR NOT EXISTS ${BUILD}/compile_commands.json)
    message(FATAL_ERROR "includecheck: no compile_commands.json in '${BUILD}'")
endif()
if(NOT JOBS)
    set(JOBS 2)
endif()
find_program(NINJA NAMES ninja ninja-build REQUIRED)

file(READ ${BUILD}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(edges "")
set(index 0)
foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(NOT file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
        continue()
    endif()
    string(JSON directory GET "${commands}" ${i} directory)
    string(JSON command GET "${commands}" ${i} command)
    # The batch includes its files by absolute path, one per line. The first
    # one sees nothing before it: the batch itself compiles it as it would
    # on its own.
    file(STRINGS ${file} includes REGEX "^#include \"")
    list(POP_FRONT includes)
    foreach(line ${includes})
        string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" source "${line}")
        if(FILTER AND NOT source MATCHES "${FILTER}")
            continue()
        endif()
        # The batch's command on this file alone: no object file, no code.
        string(REGEX REPLACE " -o [^ ]+" "" one "${command}")
        string(REPLACE " -c ${file}" " -fsyntax-only ${source}" one "${one}")
        string(REPLACE "$" "$$" one "${one}")
        string(APPEND edges "build check${index}: run\n  cmd = cd ${directory} && ${one}\n  description = ${source}\n")
        math(EXPR index "${index} + 1")
    endforeach()
endforeach()
if(index EQUAL 0)
    message(FATAL_ERROR "includecheck: no file of a unity batch found in ${BUILD}")
endif()

set(folder ${BUILD}/include-check)
file(MAKE_DIRECTORY ${folder})
# Outputs are never made: every run checks every file again.
file(WRITE ${folder}/build.ninja "rule run\n  command = $cmd\n  description = $description\n${edges}")
execute_process(COMMAND ${NINJA} -C ${folder} -j ${JOBS} -k 0 --quiet
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "includecheck: files that do not compile on their own:\n${output}")
endif()
message(STATUS "includecheck: ${index} files compile on their own")
