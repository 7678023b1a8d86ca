#pragma once

#include "CornerResizerWatch.h"
#include "Vantro500WebPanel.h"

// The plug-in's editor: a resizable frame whose whole area is the web panel with the
// control page, and the framework's corner resizer above it. It draws only its near-black
// fill, seen where the web view is not.
class Vantro500Editor : public juce::AudioProcessorEditor
{
public:
    explicit Vantro500Editor (Vantro500Processor& owner);
    ~Vantro500Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int initialWidth = 640, initialHeight = 880;
    static constexpr int minimumWidth = 520, minimumHeight = 680;
    static constexpr int maximumWidth = 2400, maximumHeight = 3400;
    static constexpr juce::uint32 backgroundArgb = 0xff050506;

private:
    Vantro500Processor& processorRef;
    osk::ui::Vantro500WebPanel webPanel;
    osk::ui::CornerResizerWatch resizerWatch { webPanel };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vantro500Editor)
};
