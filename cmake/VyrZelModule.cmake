# vyr_zel_module(<target>
#     URI <uri> [VERSION <major>.<minor>]
#     TYPES <class>... HEADERS <header>... [SOURCES <cpp>...] [LIBS <libs>...]
#     [DEPENDS <"Module major.minor">...]
#     [EARLIER_VERSIONS <major>.<minor>...] [TYPE_NAMES <C++ type>...]
#     [TYPEINFO <file name>] [ZELDIR <file>] [DOCUMENTS <file>...]
#     [RESOURCE_PREFIX <path>] [RCC_NAME <name>] [BASE_DIR <dir>] [MODULE_PARENT <dir>])
#
# Declares a Zel module of native types inside the program <target>:
#  - the registration function, generated from TYPES: each type is registered
#    from its reflection data (vyr/zelengine/vzelregistertype.h) in the order
#    of the class names, then the module version (VERSION; without one the
#    module is registered at major 254 before the types and as 254.254 after
#    them; EARLIER_VERSIONS, when given, are registered before the types in
#    place of major 254); TYPE_NAMES (C++ names such as flag types) are
#    registered as type names after the types; a VZelModuleRegistration made before main() hands the function to
#    the engine's registry, which runs it when the module is first imported;
#  - the type description TYPEINFO (default <target>.zeltypes), written at
#    build time by a small generated program over the same reflection data;
#  - the module folder <MODULE_PARENT>/<uri as path>/ (default: the current
#    build folder) holding the description, a copy of ZELDIR (as "zeldir")
#    and copies of the DOCUMENTS, so the folder is a module below the import
#    path <MODULE_PARENT>;
#  - the resources: ZELDIR at <prefix>zeldir and each document at <prefix>
#    plus its path relative to BASE_DIR (default: the current source
#    folder; relative file arguments are read from there too; RESOURCE_PREFIX
#    defaults to "/vyr/zel/<uri with / for .>/");
#  - the documents compiled ahead of time (zelunitgen): each unit that
#    compiles is a resource at the document's resource path plus ".vkc";
#  - the resource-collection files <build>/.vyr/rcc/vmake_<uri>.vrc (the
#    zeldir) and <build>/.vyr/rcc/<RCC_NAME>_raw_zel_0.vrc (the documents),
#    one line "<resource path> TAB <source file> TAB <build copy>" each.
# Each class of TYPES is declared in one of HEADERS ("class <name>" at the
# start of a line); its type description names that header.
set(VYR_ZEL_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vyr_zel_module target)
    cmake_parse_arguments(A "" "URI;VERSION;TYPEINFO;ZELDIR;RESOURCE_PREFIX;RCC_NAME;BASE_DIR;MODULE_PARENT"
                          "TYPES;HEADERS;SOURCES;LIBS;DEPENDS;DOCUMENTS;EARLIER_VERSIONS;TYPE_NAMES" ${ARGN})
    if(NOT A_URI)
        message(FATAL_ERROR "vyr_zel_module(${target}): URI is required")
    endif()
    if(A_VERSION)
        if(NOT A_VERSION MATCHES "^([0-9]+)\\.([0-9]+)$")
            message(FATAL_ERROR "vyr_zel_module(${target}): VERSION must be <major>.<minor>")
        endif()
        set(major ${CMAKE_MATCH_1})
        set(minor ${CMAKE_MATCH_2})
    else()
        set(major 254)
        set(minor 254)
    endif()
    if(NOT A_TYPEINFO)
        set(A_TYPEINFO ${target}.zeltypes)
    endif()
    if(NOT A_RCC_NAME)
        set(A_RCC_NAME ${target})
    endif()
    if(NOT A_BASE_DIR)
        set(A_BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    string(REPLACE "." "/" uri_path ${A_URI})
    if(NOT A_RESOURCE_PREFIX)
        set(A_RESOURCE_PREFIX "/vyr/zel/${uri_path}/")
    endif()
    string(MAKE_C_IDENTIFIER ${A_URI} ident)
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/zelmodule_${ident})
    if(NOT A_MODULE_PARENT)
        set(A_MODULE_PARENT ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(module_dir ${A_MODULE_PARENT}/${uri_path})
    file(MAKE_DIRECTORY ${gen} ${module_dir} ${CMAKE_CURRENT_BINARY_DIR}/.vyr/rcc)

    # The header of each type.
    set(includes "")
    set(type_headers "")
    foreach(header ${A_HEADERS})
        get_filename_component(header ${header} ABSOLUTE BASE_DIR ${A_BASE_DIR})
        string(APPEND includes "#include \"${header}\"\n")
    endforeach()
    list(SORT A_TYPES)
    foreach(type ${A_TYPES})
        set(found "")
        foreach(header ${A_HEADERS})
            get_filename_component(path ${header} ABSOLUTE BASE_DIR ${A_BASE_DIR})
            file(STRINGS ${path} lines REGEX "^[ \t]*(class|struct)[ \t]+${type}([ \t:{]|$)")
            if(lines)
                get_filename_component(found ${header} NAME)
                break()
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "vyr_zel_module(${target}): no header declares ${type}")
        endif()
        list(APPEND type_headers ${found})
    endforeach()

    # The registration function and its registration before main().
    set(body "")
    if(A_EARLIER_VERSIONS)
        foreach(version ${A_EARLIER_VERSIONS})
            if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)$")
                message(FATAL_ERROR "vyr_zel_module(${target}): EARLIER_VERSIONS must be <major>.<minor>")
            endif()
            string(APPEND body "    VZelTypeRegistry::registerModuleVersion(uri, ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2});\n")
        endforeach()
    elseif(NOT A_VERSION)
        string(APPEND body "    VZelTypeRegistry::registerModuleVersion(uri, 254, 0);\n")
    endif()
    foreach(type ${A_TYPES})
        string(APPEND body "    vZelRegisterType<${type}>(\"${A_URI}\", ${major});\n")
    endforeach()
    foreach(name ${A_TYPE_NAMES})
        string(APPEND body "    VZelTypeRegistry::registerTypeName(uri, VString::fromUtf8(\"${name}\"));\n")
    endforeach()
    string(APPEND body "    VZelTypeRegistry::registerModuleVersion(uri, ${major}, ${minor});\n")
    file(CONFIGURE OUTPUT ${gen}/registration.cpp CONTENT
"// Made by vyr_zel_module() for module ${A_URI}.
#include \"vyr/zelengine/vzelregistertype.h\"
${includes}
void vzel_register_types_${ident}()
{
    const VString uri = VString::fromUtf8(\"${A_URI}\");
${body}}

static VZelModuleRegistration vzel_module_registration_${ident}(\"${A_URI}\",
                                                               vzel_register_types_${ident});
" @ONLY)

    # The program that writes the type description.
    set(adds "")
    list(LENGTH A_TYPES count)
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            list(GET A_TYPES ${i} type)
            list(GET type_headers ${i} header)
            string(APPEND adds "    writer.addType(${type}::staticMetaObject(), VString::fromUtf8(\"${header}\"),\n"
                               "                   std::is_default_constructible_v<${type}>);\n")
        endforeach()
    endif()
    set(dependencies "")
    foreach(dependency ${A_DEPENDS})
        string(APPEND dependencies "    writer.addDependency(VString::fromUtf8(\"${dependency}\"));\n")
    endforeach()
    file(CONFIGURE OUTPUT ${gen}/zeltypes_main.cpp CONTENT
"// Made by vyr_zel_module(): writes the type description of module ${A_URI}.
#include \"vyr/zelengine/vzeltypedescriptionwriter.h\"
${includes}
#include <cstdio>
#include <type_traits>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, \"usage: %s <output file>\\n\", argv[0]);
        return 2;
    }
    VZelTypeDescriptionWriter writer(VString::fromUtf8(\"${A_URI}\"), ${major}, ${minor});
${dependencies}${adds}    VString error;
    if (!writer.writeTo(VString::fromUtf8(argv[1]), &error)) {
        std::fprintf(stderr, \"%s\\n\", error.toStdString().c_str());
        return 1;
    }
    return 0;
}
" @ONLY)
    set(sources "")
    foreach(source ${A_SOURCES})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${A_BASE_DIR})
        list(APPEND sources ${source})
    endforeach()
    add_executable(${target}_${ident}_zeltypes ${gen}/zeltypes_main.cpp ${sources})
    target_link_libraries(${target}_${ident}_zeltypes PRIVATE vyr_zelengine ${A_LIBS})
    set(typeinfo ${module_dir}/${A_TYPEINFO})
    add_custom_command(OUTPUT ${typeinfo}
        COMMAND ${target}_${ident}_zeltypes ${typeinfo}
        DEPENDS ${target}_${ident}_zeltypes
        COMMENT "Writing the type description of module ${A_URI}"
        VERBATIM)
    add_custom_target(${target}_${ident}_zeltypes_file DEPENDS ${typeinfo})

    # The module folder, the resources and the resource-collection files.
    set(entries "")
    set(data "")
    set(n 0)
    set(zeldir_vrc "")
    set(documents_vrc "")
    macro(vyr_zel_module_resource source resource copy)
        file(READ ${source} hex HEX)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
        file(SIZE ${source} size)
        string(APPEND data "static const char vzel_resource_${n}[] = {${hex} 0};\n")
        string(APPEND entries "    {\"${resource}\", vzel_resource_${n}, ${size}},\n")
        math(EXPR n "${n} + 1")
        configure_file(${source} ${copy} COPYONLY)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    endmacro()
    if(A_ZELDIR)
        get_filename_component(zeldir ${A_ZELDIR} ABSOLUTE BASE_DIR ${A_BASE_DIR})
        vyr_zel_module_resource(${zeldir} "${A_RESOURCE_PREFIX}zeldir" ${module_dir}/zeldir)
        set(zeldir_vrc "${A_RESOURCE_PREFIX}zeldir\t${zeldir}\t${module_dir}/zeldir\n")
    endif()
    foreach(document ${A_DOCUMENTS})
        get_filename_component(source ${document} ABSOLUTE BASE_DIR ${A_BASE_DIR})
        file(RELATIVE_PATH relative ${A_BASE_DIR} ${source})
        vyr_zel_module_resource(${source} "${A_RESOURCE_PREFIX}${relative}" ${module_dir}/${relative})
        string(APPEND documents_vrc "${A_RESOURCE_PREFIX}${relative}\t${source}\t${module_dir}/${relative}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${gen}/resources.cpp CONTENT
"// Made by vyr_zel_module(): the files of module ${A_URI} compiled in.
#include \"vyr/core/vresource.h\"

${data}
static VResourceRegistration vzel_module_resources_${ident}({
${entries}});
" @ONLY)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/.vyr/rcc/vmake_${A_URI}.vrc
         CONTENT "# The module-definition file of ${A_URI}.\n${zeldir_vrc}")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/.vyr/rcc/${A_RCC_NAME}_raw_zel_0.vrc
         CONTENT "# The documents of ${A_URI}.\n${documents_vrc}")

    # The documents' compilation units, made and compiled in at build time.
    set(unit_entries "")
    set(units "")
    if(TARGET zelunitgen)
        foreach(document ${A_DOCUMENTS})
            get_filename_component(source ${document} ABSOLUTE BASE_DIR ${A_BASE_DIR})
            file(RELATIVE_PATH relative ${A_BASE_DIR} ${source})
            set(unit ${gen}/units/${relative}.vkc)
            get_filename_component(unit_dir ${unit} DIRECTORY)
            file(MAKE_DIRECTORY ${unit_dir})
            add_custom_command(OUTPUT ${unit}
                COMMAND zelunitgen ${source} ${unit}
                DEPENDS ${source} zelunitgen
                COMMENT "Compiling ${relative} of module ${A_URI} ahead of time"
                VERBATIM)
            list(APPEND units ${unit})
            list(APPEND unit_entries "${A_RESOURCE_PREFIX}${relative}.vkc|${unit}")
        endforeach()
    endif()
    list(JOIN unit_entries "," unit_entries)
    add_custom_command(OUTPUT ${gen}/units.cpp
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${gen}/units.cpp -DNAME=vzel_units_${ident}
                "-DENTRIES=${unit_entries}" -P ${VYR_ZEL_MODULE_DIR}/VyrEmbedFiles.cmake
        DEPENDS ${units} ${VYR_ZEL_MODULE_DIR}/VyrEmbedFiles.cmake
        COMMENT "Compiling in the units of module ${A_URI}"
        VERBATIM)

    target_sources(${target} PRIVATE ${gen}/registration.cpp ${gen}/resources.cpp
                                     ${gen}/units.cpp ${sources})
    target_link_libraries(${target} PRIVATE vyr_zelengine ${A_LIBS})
    add_dependencies(${target} ${target}_${ident}_zeltypes_file)
endfunction()
