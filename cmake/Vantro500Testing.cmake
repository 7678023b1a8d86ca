# Test programs link the plug-in's shared-code library, so they exercise exactly the
# objects that ship, and JUCE's modules are compiled once for everything.
find_package(GTest REQUIRED)

# vantro500_add_gtest(<name> SOURCES <files...> [LABELS <labels...>] [LINK <libs...>])
# Builds a GoogleTest program against the shared code and registers it with ctest.
# The program's main initialises the framework (tests/common/JuceTestMain.cpp).
function(vantro500_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LABELS;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/JuceTestMain.cpp)
    vantro500_use_shared_code(${name})
    target_link_libraries(${name} PRIVATE GTest::gtest ${ARG_LINK})
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# Gives <target> the include paths, definitions and link line of the shared code. Its
# files see the framework configured exactly as the shared code was built.
function(vantro500_use_shared_code target)
    target_include_directories(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:Vantro500,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Vantro500,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Vantro500)
endfunction()
