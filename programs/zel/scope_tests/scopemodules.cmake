# The test modules VZelJSScopeTests and QualifiedNamesTests, declared into
# <target> (the scope program, and the engine's tests of module
# registration), with both module folders below <module_parent>. The scope
# program puts them beside the programs (<build>/bin): the folder of the
# program is an import path of its importer.
function(scope_test_modules target module_parent)
    set(dir ${CMAKE_SOURCE_DIR}/programs/zel/scope_tests)
    vyr_zel_module(${target}
        URI VZelJSScopeTests
        BASE_DIR ${dir}
        MODULE_PARENT ${module_parent}
        TYPES AttachedType Extended ExtendedIndirect ExtendedTwice Extension Extension2
              ExtensionNamespace IndirectExtension NamespaceExtended NonNamespaceExtended
              TypeWithProperties TestApplication
        TYPE_NAMES Extended::FlagFromExtended Extension::FlagFromExtension
        HEADERS vzeljsscopetests.h
        SOURCES vzeljsscopetests.cpp
        LIBS vyr_gui vyr_core
        TYPEINFO vzeljsscope_test_module.zeltypes
        ZELDIR zeldir_VZelJSScopeTests/zeldir
        RCC_NAME vzeljsscope_test_module)
    vyr_zel_module(${target}
        URI QualifiedNamesTests VERSION 6.0
        EARLIER_VERSIONS 1.0 1.254 5.0 5.254
        BASE_DIR ${dir}
        MODULE_PARENT ${module_parent}
        TYPES A B C D
        HEADERS qualifiednamestests.h
        SOURCES qualifiednamestests.cpp
        LIBS vyr_core
        TYPEINFO qualified_names_test_module.zeltypes
        ZELDIR zeldir_QualifiedNamesTests/zeldir
        RESOURCE_PREFIX /QualifiedNamesTests/
        RCC_NAME qualified_names_test_module)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()
