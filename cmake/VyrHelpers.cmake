# Build helpers shared by every library, tool and test program.

# vyr_library(<target> DIR <dir> [NO_UNITY] [UNITY_EXCLUDE <patterns>...]
#             [DEPS <public deps>...] [PRIVATE_DEPS <deps>...])
# A library made of every .cpp file in <dir> (not recursive): static, or
# shared with VYR_SHARED_LIBS (see the option in the top CMakeLists.txt). Headers
# are included by their path from the source root ("vyr/core/vstring.h") or,
# for the system's own libraries, from src/ ("zeldom/vzeldompath.h").
#
# The layers are enforced by what a target can see: no target gets the source
# root or src/ as an include folder. Each library publishes one folder of its
# own under <build>/include/<target>/, holding a single link from its include
# path to <dir>, so "vyr/core/..." resolves only in targets that link vyr_core
# (directly or through DEPS). A library declares its layer by its DEPS: an
# include of a library it does not stand on fails to compile.
#
# With VYR_UNITY_BUILD (the default) the library is compiled in batches of
# eight .cpp files: the templates and inline functions its files share are
# then compiled once per batch instead of once per file. Names local to a
# file (anonymous namespaces, statics) must therefore differ between the files
# of a library; NO_UNITY compiles a library file by file, UNITY_EXCLUDE the
# files of <dir> that match one of the patterns (file(GLOB) patterns).
function(vyr_library name)
    cmake_parse_arguments(A "NO_UNITY" "DIR" "UNITY_EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${A_DIR}/*.h)
    vyr_layer_include_dir(${name} ${A_DIR} include_dir)
    if(NOT sources)
        # Headers only, so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${include_dir})
        target_link_libraries(${name} INTERFACE ${A_DEPS})
        return()
    endif()
    if(VYR_SHARED_LIBS)
        add_library(${name} SHARED ${sources} ${headers})
    else()
        add_library(${name} STATIC ${sources} ${headers})
    endif()
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    if(VYR_UNITY_BUILD AND NOT A_NO_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        foreach(pattern ${A_UNITY_EXCLUDE})
            file(GLOB excluded CONFIGURE_DEPENDS ${A_DIR}/${pattern})
            set_source_files_properties(${excluded} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
        # A batch includes its .cpp files, so the compiler takes a class of
        # one of them that holds a file-local type for a header class.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# vyr_layer_include_dir(<target> <dir> <out var>)
# Makes <build>/include/<target>/<include path of dir> a link to <dir> and
# returns <build>/include/<target>. The include path is <dir> relative to
# src/ for the system's libraries, relative to the source root otherwise.
function(vyr_layer_include_dir name dir out)
    get_filename_component(dir ${dir} ABSOLUTE)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${dir} NORMALIZE under_root)
    if(NOT under_root)
        message(FATAL_ERROR "vyr_library(${name}): ${dir} is outside the source tree")
    endif()
    set(src_root ${CMAKE_SOURCE_DIR}/src)
    cmake_path(IS_PREFIX src_root ${dir} NORMALIZE under_src)
    if(under_src)
        file(RELATIVE_PATH rel ${src_root} ${dir})
    else()
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    set(link ${root}/${rel})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target)
        if(NOT target STREQUAL dir)
            file(REMOVE ${link})
        endif()
    endif()
    if(NOT EXISTS ${link})
        file(CREATE_LINK ${dir} ${link} SYMBOLIC)
    endif()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# vyr_unit_tests(<dir> LIBS <libs>...)
# Every tst_<name>.cpp in <dir> becomes the executable tst_<name> and a CTest
# test of the same name, run in <dir>'s build folder.
function(vyr_unit_tests dir)
    cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
    foreach(file ${tests})
        get_filename_component(name ${file} NAME_WE)
        add_executable(${name} ${file})
        target_link_libraries(${name} PRIVATE ${A_LIBS})
        target_compile_definitions(${name} PRIVATE
            VYR_TEST_SOURCE_DIR="${dir}" VYR_TEST_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}")
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS vyr)
    endforeach()
endfunction()

# vyr_test_program(<deliverable> SOURCES <files>... LIBS <libs>...
#                  [WORKING_DIRECTORY <dir>] [TIMEOUT <s>] [LABELS <labels>...]
#                  [PROPERTIES <ctest properties>...])
# One program of the suite: an executable named after its deliverable, one
# CTest test, and an entry in the suite list that `./run` walks.
function(vyr_test_program name)
    cmake_parse_arguments(A "" "WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_compile_definitions(${name} PRIVATE
        VYR_MAIN_SOURCE_FILE="${CMAKE_CURRENT_SOURCE_DIR}/main.cpp"
        VYR_MAIN_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    if(NOT A_WORKING_DIRECTORY)
        set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 600)
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "suite;${A_LABELS}" ${A_PROPERTIES})
    set_property(GLOBAL APPEND PROPERTY VYR_SUITE_PROGRAMS "${name}|${A_WORKING_DIRECTORY}")
endfunction()

function(vyr_write_suite_list)
    get_property(programs GLOBAL PROPERTY VYR_SUITE_PROGRAMS)
    set(text "")
    foreach(entry ${programs})
        string(APPEND text "${entry}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/suite-programs.txt "${text}")
endfunction()

# vyr_test_code()
# Called first in the folders of test code (tests/, programs/): adds
# VYR_TEST_COMPILE_OPTIONS to every target of the folder. The checked preset
# uses it to compile the test code faster than the libraries it tests (see
# its description there).
macro(vyr_test_code)
    if(VYR_TEST_COMPILE_OPTIONS)
        add_compile_options(${VYR_TEST_COMPILE_OPTIONS})
    endif()
endmacro()
