#pragma once

// Compiled into the framework's VST3 client, from the corrected copy that
// cmake/Vantro500Vst3Wrapper.cmake makes, after the framework's and the SDK's headers.

// Tells the host that parameter values changed, once the host's call that changed them
// has returned.
//
// Why: when a host hands the controller a new component state (a preset it loads), the
// framework's client tells it so from inside that call. Ardour 7.3 calls setComponentState
// while holding a lock that its own restartComponent takes again, and the lock is not
// recursive: loading a host preset froze the host for good. The notice now goes through
// the framework's message queue, as its other restarts do (delivered on the host's run
// loop while a view is attached, on the framework's own message thread otherwise).
//
// Only a state that changed some value is told: a host hands over the state it just read
// (at every instantiation), and a notice arriving later would reach the host as a change
// of every parameter, long after the host's own set-up.
//
// The controller owns it: a notice still queued when the controller goes is dropped with
// it, and one delivered after the host terminated the controller finds no handler.
class Vst3ParamValuesRestart final : private juce::AsyncUpdater
{
public:
    explicit Vst3ParamValuesRestart (Steinberg::Vst::EditController& owner) noexcept
        : controller (owner) {}

    ~Vst3ParamValuesRestart() override { cancelPendingUpdate(); }

    // For each parameter that a component state sets: its value before and after.
    void note (double before, double after) noexcept
    {
        if (before != after)
            changed = true;
    }

    // After the state's values are set: a notice when one of them changed. Several posts
    // before the delivery make one notice.
    void post()
    {
        if (changed.exchange (false))
            triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        if (auto* handler = controller.getComponentHandler())
            handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
    }

    Steinberg::Vst::EditController& controller;
    std::atomic<bool> changed { false };

    JUCE_DECLARE_NON_COPYABLE (Vst3ParamValuesRestart)
};
