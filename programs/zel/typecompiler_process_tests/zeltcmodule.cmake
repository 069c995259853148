# The test module ZeltcVProcessTests, declared into <target> (the type
# compiler's test program, and the test of the module declaration).
function(zeltc_test_module target)
    set(dir ${CMAKE_SOURCE_DIR}/programs/zel/typecompiler_process_tests)
    file(GLOB documents CONFIGURE_DEPENDS ${dir}/data/*.zel)
    vyr_zel_module(${target}
        URI ZeltcVProcessTests VERSION 1.0
        BASE_DIR ${dir}
        TYPES TypeWithVersionedAlias UncreatableType NoDefaultConstructorType SingletonType
              NotSingletonType NormalTypeAttached NormalType TypeWithSignals
              TypeWithUnknownPropertyType UnknownValueType TypeWithRequiredProperty
        HEADERS zeltcvprocesstests.h
        SOURCES zeltcvprocesstests.cpp
        LIBS vyr_gui vyr_core
        DEPENDS "VyrBrisk 2.0"
        TYPEINFO typecompiler_process_tests.zeltypes
        ZELDIR zeldir
        DOCUMENTS ${documents}
        RCC_NAME typecompiler_process_tests)
endfunction()
