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

# Test programs that load the built VST3 bundle need the framework's VST3 hosting, which
# the shared code is built without. They share one copy of the framework built with it,
# so a build tree compiles those modules once rather than once per program.
function(vantro500_use_vst3_hosting target)
    if(NOT TARGET vantro500_vst3_hosting)
        add_library(vantro500_vst3_hosting STATIC)
        target_link_libraries(vantro500_vst3_hosting
            PRIVATE juce::juce_audio_processors juce::juce_gui_extra
            PUBLIC juce::juce_recommended_config_flags ${CMAKE_DL_LIBS})
        target_compile_definitions(vantro500_vst3_hosting PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_STANDALONE_APPLICATION=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0)
        # The modules' own include paths and definitions, for the programs' files.
        target_include_directories(vantro500_vst3_hosting INTERFACE
            $<TARGET_PROPERTY:vantro500_vst3_hosting,INCLUDE_DIRECTORIES>)
        target_compile_definitions(vantro500_vst3_hosting INTERFACE
            $<TARGET_PROPERTY:vantro500_vst3_hosting,COMPILE_DEFINITIONS>)
        # Debian's framework reads images through the system libraries; its app helpers
        # add them, a plain library names them itself.
        if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
            target_link_libraries(vantro500_vst3_hosting PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        endif()
    endif()
    target_link_libraries(${target} PRIVATE vantro500_vst3_hosting)
endfunction()
