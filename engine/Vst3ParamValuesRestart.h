#pragma once

// Compiled into the framework's VST3 client, from the corrected copy that
// cmake/Vantro500Vst3Wrapper.cmake makes, after the framework's and the SDK's headers.

// Tells the host that every parameter value may have changed, once the host's call that
// changed them has returned.
//
// Why: when a host hands the controller a new component state (a preset it loads), the
// framework's client tells it so from inside that call. Ardour 7.3 calls setComponentState
// while holding a lock that its own restartComponent takes again, and the lock is not
// recursive: loading a host preset froze the host for good. The notice now goes through
// the framework's message queue, as its other restarts do (delivered on the host's run
// loop while a view is attached, on the framework's own message thread otherwise).
//
// The controller owns it: a notice still queued when the controller goes is dropped with
// it, and one delivered after the host terminated the controller finds no handler.
class Vst3ParamValuesRestart final : private juce::AsyncUpdater
{
public:
    explicit Vst3ParamValuesRestart (Steinberg::Vst::EditController& owner) noexcept
        : controller (owner) {}

    ~Vst3ParamValuesRestart() override { cancelPendingUpdate(); }

    // Any thread; several posts before the delivery make one notice.
    void post() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        if (auto* handler = controller.getComponentHandler())
            handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
    }

    Steinberg::Vst::EditController& controller;

    JUCE_DECLARE_NON_COPYABLE (Vst3ParamValuesRestart)
};
