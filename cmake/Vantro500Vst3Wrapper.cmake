# The framework's VST3 client, compiled from a corrected copy made in the build tree. The
# installed framework stays as it is; the build stops if a statement to correct is not
# found exactly once (a different framework release), and the tests in tests/ui and
# tests/host fail if the built module does not carry the corrections.
#
# 1. On Linux one event handler serves every view of the process. It counts the host's run
#    loops in a multiset, one entry per attached view; but when a view is removed it erases
#    the run loop by value, which drops every entry for it. Hosts give all views the same
#    run loop, so closing or removing one editor left the handler with none: the
#    framework's file descriptors (its message queue, the display, our helpers' pipes) were
#    detached from the host, and every other open editor froze until some editor was
#    attached again. The copy removes one entry instead. Newer framework sources (the
#    JUCE 9 line) remove a single entry here (the handler's unregister call finds the run
#    loop and erases that one entry), so this correction goes when the framework is
#    upgraded.
#
# 2. When the host hands the controller a component state (a preset it loads), the client
#    tells the host that the parameter values changed from inside that call. Ardour 7.3
#    holds a lock there that its restartComponent takes again, so loading a host preset
#    froze it. The copy posts the notice, when the state changed a value, to be delivered
#    after the call has returned (engine/Vst3ParamValuesRestart.h). Ardour mends its side
#    from 7.4 on; the correction stays while Debian's Ardour is older.

# vantro500_replace_once(<text_var> <file> <wrong> <right> <hint>): replaces <wrong> by
# <right> in the variable's text, stopping the build unless <wrong> is there exactly once.
function(vantro500_replace_once text_var file wrong right hint)
    string(REPLACE "${wrong}" "" without "${${text_var}}")
    string(LENGTH "${${text_var}}" text_length)
    string(LENGTH "${without}" without_length)
    string(LENGTH "${wrong}" wrong_length)
    math(EXPR found "(${text_length} - ${without_length}) / ${wrong_length}")
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "VST3 wrapper correction: expected the statement\n    ${wrong}\n"
                            "exactly once in ${file}, found it ${found} times. ${hint}")
    endif()
    string(REPLACE "${wrong}" "${right}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

# vantro500_correct_vst3_wrapper(<out_var>): points the framework's VST3 wrapper target at
# the corrected copy; <out_var> receives the copy's entry file (a framework source, for
# the framework's warning settings).
function(vantro500_correct_vst3_wrapper out_var)
    set(client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(entry ${client_dir}/juce_audio_plugin_client_VST3.cpp)
    set(wrapper ${client_dir}/VST3/juce_VST3_Wrapper.cpp)
    set(copy_dir ${CMAKE_BINARY_DIR}/framework/juce_audio_plugin_client)

    if(NOT TARGET juce_audio_plugin_client_VST3)
        message(FATAL_ERROR "VST3 wrapper correction: the framework has no juce_audio_plugin_client_VST3 target")
    endif()

    # The wrapper target lists the module's entry files; the VST3 one must be there once.
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources ${entry} at)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    if(at EQUAL -1)
        message(FATAL_ERROR "VST3 wrapper correction: ${entry} is not among the wrapper target's sources")
    endif()

    # The entry file only includes the wrapper, which the copy's entry then finds beside it.
    file(READ ${entry} entry_text)
    string(REGEX MATCHALL "#include[^\n]*" entry_includes "${entry_text}")
    if(NOT entry_includes STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
        message(FATAL_ERROR "VST3 wrapper correction: ${entry} no longer just includes VST3/juce_VST3_Wrapper.cpp")
    endif()

    file(READ ${wrapper} text)

    vantro500_replace_once(text ${wrapper}
        "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });"
        "refreshAttachedEventLoop ([this, runLoop] { const auto it = hostRunLoops.find (runLoop); if (it != hostRunLoops.end()) hostRunLoops.erase (it); });"
        "Check whether this framework release still erases every entry of the run loop.")

    vantro500_replace_once(text ${wrapper}
        "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
        "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n#include \"${PROJECT_SOURCE_DIR}/engine/Vst3ParamValuesRestart.h\""
        "The deferred parameter-values notice needs the SDK's and the framework's headers before it.")
    vantro500_replace_once(text ${wrapper}
        "ComponentRestarter componentRestarter { *this };"
        "ComponentRestarter componentRestarter { *this }; Vst3ParamValuesRestart paramValuesRestart { *this };"
        "The controller no longer has the framework's restarter member to add the deferred notice beside.")
    vantro500_replace_once(text ${wrapper}
        "setParamNormalized (vstParamId, paramValue);"
        "paramValuesRestart.note (EditController::getParamNormalized (vstParamId), paramValue); setParamNormalized (vstParamId, paramValue);"
        "Check how this framework release sets the controller's values from a component state.")
    vantro500_replace_once(text ${wrapper}
        "handler->restartComponent (Vst::kParamValuesChanged);"
        "paramValuesRestart.post();"
        "Check whether this framework release still tells the host from inside setComponentState.")

    # Written only when different, so configuring again rebuilds nothing.
    file(WRITE ${copy_dir}/VST3/juce_VST3_Wrapper.cpp.new "${text}")
    file(COPY_FILE ${copy_dir}/VST3/juce_VST3_Wrapper.cpp.new ${copy_dir}/VST3/juce_VST3_Wrapper.cpp ONLY_IF_DIFFERENT)
    file(REMOVE ${copy_dir}/VST3/juce_VST3_Wrapper.cpp.new)
    file(COPY_FILE ${entry} ${copy_dir}/juce_audio_plugin_client_VST3.cpp ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${entry} ${wrapper})

    list(APPEND sources ${copy_dir}/juce_audio_plugin_client_VST3.cpp)
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources}")

    # The wrapper's own relative includes ("../utility/...") resolve against the installed
    # module's VST3 folder, which holds nothing but the uncorrected wrapper.
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE ${client_dir}/VST3)

    set(${out_var} ${copy_dir}/juce_audio_plugin_client_VST3.cpp PARENT_SCOPE)
endfunction()
