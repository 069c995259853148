# cmake -DBUILD=<build folder> -DSOURCE=<source folder> [-DPROGRAMS=<names>] -P sandboxcheck.cmake
#
# The test programs of the suite are safe to run by hand from anywhere:
#
# 1. Each program of the suite list is started from an unrelated folder that
#    holds only sentinel files, with its tools made unfindable (the
#    framework's programs folder is an empty folder), its own temporary
#    folder and home folder. Whatever it passes, fails or skips, it must
#    change nothing outside its temporary folder: the sentinels, the home
#    folder, the programs folder, the source tree's programs/ and tests/, and
#    the build's imports and program folders stay as they were.
# 2. The programs run the way ./run runs them (from their folder in the suite
#    list, nothing in the environment) twice in a row leave the build's
#    imports as the build made them.
#
# PROGRAMS limits the check to the names given (a ;-list).

cmake_policy(VERSION 3.25)

if(NOT BUILD OR NOT SOURCE)
    message(FATAL_ERROR "sandboxcheck: give -DBUILD=<build folder> -DSOURCE=<source folder>")
endif()
get_filename_component(BUILD ${BUILD} ABSOLUTE)
get_filename_component(SOURCE ${SOURCE} ABSOLUTE)
set(list ${BUILD}/suite-programs.txt)
if(NOT EXISTS ${list})
    message(FATAL_ERROR "sandboxcheck: no suite list in ${BUILD}")
endif()

# A text naming every file below the folders with its size and time of last
# change (entries sorted), for comparing before and after.
function(snapshot out)
    set(text "")
    foreach(folder ${ARGN})
        if(NOT EXISTS ${folder})
            string(APPEND text "${folder} missing\n")
            continue()
        endif()
        file(GLOB_RECURSE entries LIST_DIRECTORIES true ${folder}/*)
        list(SORT entries)
        foreach(entry ${entries})
            if(IS_DIRECTORY ${entry})
                string(APPEND text "${entry}/\n")
            else()
                file(SIZE ${entry} size)
                file(TIMESTAMP ${entry} time "%Y%m%d%H%M%S")
                string(APPEND text "${entry} ${size} ${time}\n")
            endif()
        endforeach()
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of two snapshots that differ, for the failure message.
function(difference out before after)
    string(REPLACE "\n" ";" a "${before}")
    string(REPLACE "\n" ";" b "${after}")
    set(gone ${a})
    list(REMOVE_ITEM gone ${b})
    set(came ${b})
    list(REMOVE_ITEM came ${a})
    set(text "")
    foreach(line ${gone})
        string(APPEND text "  before: ${line}\n")
    endforeach()
    foreach(line ${came})
        string(APPEND text "  after:  ${line}\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS ${list} entries)
set(sandbox ${BUILD}/sandbox-check)
set(watched ${SOURCE}/programs ${SOURCE}/tests ${SOURCE}/vyr/imports ${BUILD}/imports
            ${BUILD}/programs ${sandbox}/work ${sandbox}/home ${sandbox}/noprograms)
set(failures "")
set(count 0)

# 1. From an unrelated folder, the tools unfindable.
foreach(entry ${entries})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    if(PROGRAMS AND NOT name IN_LIST PROGRAMS)
        continue()
    endif()
    if(NOT EXISTS ${BUILD}/bin/${name})
        string(APPEND failures "${name}: not built\n")
        continue()
    endif()
    file(REMOVE_RECURSE ${sandbox})
    file(MAKE_DIRECTORY ${sandbox}/work/data ${sandbox}/home ${sandbox}/noprograms ${sandbox}/tmp)
    foreach(sentinel work/sentinel.txt work/data/sentinel.zel work/.hidden home/.sentinelrc)
        file(WRITE ${sandbox}/${sentinel} "sentinel ${sentinel}\n")
    endforeach()
    snapshot(before ${watched})
    string(TIMESTAMP start "%s")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=ZELLS --unset=VYR_IMPORTS_DIR
                --unset=VYR_PLUGINS_DIR --unset=ZEL_DISK_CACHE_PATH
                VYR_PROGRAMS_DIR=${sandbox}/noprograms TMPDIR=${sandbox}/tmp HOME=${sandbox}/home
                ${BUILD}/bin/${name}
        WORKING_DIRECTORY ${sandbox}/work
        TIMEOUT 300 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(TIMESTAMP end "%s")
    math(EXPR seconds "${end} - ${start}")
    message(STATUS "${name}: exit ${result} after ${seconds} s")
    snapshot(after ${watched})
    math(EXPR count "${count} + 1")
    if(result MATCHES "timeout|Child aborted|[Ss]egmentation")
        string(APPEND failures "${name}: did not end normally (${result})\n${output}\n")
    endif()
    if(NOT before STREQUAL after)
        difference(changed "${before}" "${after}")
        string(APPEND failures "${name}: changed files outside its temporary folder:\n${changed}")
    endif()
    foreach(sentinel work/sentinel.txt work/data/sentinel.zel work/.hidden home/.sentinelrc)
        if(EXISTS ${sandbox}/${sentinel})
            file(READ ${sandbox}/${sentinel} text)
        else()
            set(text "")
        endif()
        if(NOT text STREQUAL "sentinel ${sentinel}\n")
            string(APPEND failures "${name}: the sentinel ${sentinel} changed\n")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE ${sandbox})

# 2. As ./run runs them, twice.
snapshot(imports ${BUILD}/imports)
foreach(round 1 2)
    foreach(entry ${entries})
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 workdir)
        if(NOT name MATCHES "typecompiler_process_tests" OR (PROGRAMS AND NOT name IN_LIST PROGRAMS))
            continue()
        endif()
        execute_process(COMMAND ${BUILD}/bin/${name} WORKING_DIRECTORY ${workdir}
                        TIMEOUT 300 RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
        snapshot(now ${BUILD}/imports)
        if(NOT now STREQUAL imports)
            difference(changed "${imports}" "${now}")
            string(APPEND failures "${name}, run ${round} as ./run runs it: the build's imports changed:\n${changed}")
        endif()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "sandboxcheck:\n${failures}")
endif()
message(STATUS "sandboxcheck: ${count} programs changed nothing outside their temporary folders")
