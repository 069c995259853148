# cmake -DBUILD_DIR=<build folder> -DCASES=<target>|<header>|<ok or blocked>;...
#       -P layercheck.cmake
# Builds each sample target; an "ok" sample must compile, a "blocked" one must
# fail because its header cannot be found (and for no other reason).
foreach(case IN LISTS CASES)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expect)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect STREQUAL "ok")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${target}: including ${header} should compile:\n${output}")
        endif()
    else()
        string(FIND "${output}" "${header}: No such file or directory" at)
        if(result EQUAL 0 OR at EQUAL -1)
            message(FATAL_ERROR "${target}: including ${header} should fail as not found:\n${output}")
        endif()
    endif()
    message(STATUS "${target}: ${header}: ${expect}")
endforeach()
