#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace osk::ui
{

// The values a page is opened with, and which of them its start-up has yet to hand back.
// A starting page sets every parameter to the value it booted with, once, as its first
// change of that parameter. The host may have moved the parameter since the values were
// read (its own controls, automation, a control surface): handed back then, the value is
// stale, and setting it would undo the host's move. Each parameter's first value from the
// page after an opening is its start-up's; every later one is the user's and always counts.
class BootEchoes
{
public:
    // A page is opened with these normalised values, in parameter order.
    void expect (const juce::Array<float>& bootValues);

    const juce::Array<float>& getBootValues() const noexcept     { return values; }

    // Takes a value the page sets for the parameter at index (normalised, requested),
    // where the parameter stands now (current). True when it is the start-up handing back
    // the boot value of a parameter the host has moved since: not to be applied.
    bool isStale (int index, float requested, float current);

    // How far a value handed back may lie from the boot value it came from: the page turns
    // it into a knob position and back, in another precision; a knob moves far more.
    static constexpr float echoTolerance = 1.0e-4f;

private:
    juce::Array<float> values;
    std::vector<bool> awaited;
};

} // namespace osk::ui
