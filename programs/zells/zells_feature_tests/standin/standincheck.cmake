# cmake -DPROGRAM=<zells_feature_tests> -DSTANDIN=<zells_standin> -P standincheck.cmake
# Runs the feature tests against a stand-in server that answers badly, so the
# tests' own failure paths show: every run named must fail, none may pass, and
# none may hang. A server program that does not exist skips the whole program.

function(expect_failures mode timeout)
    set(functions ${ARGN})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ZELLS=${STANDIN} ZELLS_STANDIN_MODE=${mode}
                ${PROGRAM} ${functions}
        TIMEOUT ${timeout} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result MATCHES "timeout|Child aborted")
        message(FATAL_ERROR "${mode}: the run did not end (${result}):\n${output}")
    endif()
    if(result EQUAL 0)
        message(FATAL_ERROR "${mode}: the program passed:\n${output}")
    endif()
    foreach(function IN LISTS functions)
        string(REGEX REPLACE ":.*" "" name "${function}")
        string(FIND "${output}" "FAIL!  : zells_feature_tests::${name}(" failed)
        string(FIND "${output}" "PASS   : zells_feature_tests::${name}(" passed)
        if(failed EQUAL -1 OR NOT passed EQUAL -1)
            message(FATAL_ERROR "${mode}: ${function} did not fail:\n${output}")
        endif()
    endforeach()
    message(STATUS "${mode}: ${functions}: failed as they must")
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

# The output of the last expect_failures holds `text` and not `absent`.
function(expect_output text absent)
    string(FIND "${last_output}" "${text}" found)
    string(FIND "${last_output}" "${absent}" unexpected)
    if(found EQUAL -1 OR NOT unexpected EQUAL -1)
        message(FATAL_ERROR "expected '${text}' and no '${absent}' in:\n${last_output}")
    endif()
endfunction()

# Null answers: every handler refuses them, none reads past them.
expect_failures(null 120
    goToTypeDefinition:BaseOfYyy goToDefinition:comment findUsages:sumUsagesFromUsage
    renameUsages:renameZelComponent checkBriskSnippets function_documentations
    zeldirImports:fromSourceFolder)
# No answer, and a server that dies on the request: the waits end.
expect_failures(silent 60 findUsages:sumUsagesFromUsage)
expect_failures(crash 60 findUsages:sumUsagesFromUsage)
# Answers of the wrong form: no formatting, no range edit, an outline error,
# a quick fix renaming a file, diagnostics only under stale versions.
expect_failures(wrong 120
    documentFormatting:leading-and-trailing-blanklines rangeFormatting:selectRegion1
    documentSymbols quickFixes:injectedParameters linting:property-typo)
# A completion answer that is a CompletionList fails the documentation check
# at once, by its own message rather than the wait's time-out.
expect_failures(wrong 60 function_documentations)
expect_output("the completion answer is a CompletionList" "*didFinish")
# Everything answered, but the server ends with another code than 0.
expect_failures(badexit 60 fixtureHelpers)

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ZELLS=${STANDIN}.missing ${PROGRAM}
    TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "VTEST-ALL-SKIPPED: zells_feature_tests: zells executable not found")
    message(FATAL_ERROR "a missing server did not skip the program (${result}):\n${output}")
endif()
message(STATUS "missing server: skipped")
