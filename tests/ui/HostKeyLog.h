#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

// The keys a host's window hears: a key listener on its top-level component, the way a host
// built on the framework sees its shortcuts. Each key as its text description ("X",
// "ctrl + S", "escape"), in order; the keys arrive on the message thread.
class HostKeyLog : private juce::KeyListener
{
public:
    explicit HostKeyLog (juce::Component& c) : component (c) { component.addKeyListener (this); }
    ~HostKeyLog() override { component.removeKeyListener (this); }

    const std::vector<juce::String>& keys() const noexcept { return heard; }
    void clear() { heard.clear(); }

    bool heardKey (const juce::String& description) const
    {
        return std::find (heard.begin(), heard.end(), description) != heard.end();
    }

    juce::String describe() const
    {
        juce::StringArray all;
        for (auto& k : heard)
            all.add (k);
        return "[" + all.joinIntoString (", ") + "]";
    }

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        heard.push_back (key.getTextDescription());
        return true;
    }

    juce::Component& component;
    std::vector<juce::String> heard;
};
