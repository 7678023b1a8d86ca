#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The VST3 audio-processor interface a host is handed: every call goes to the framework's
// own, except that processing sees the main buses at the width the host and the plug-in
// agreed on.
//
// Why: a host may agree to a narrower main bus than the plug-in's own (mono where the
// plug-in offers stereo) and then go on handing over the bus at its first width, the
// signal in its first channels. Ardour 7.3 does this on a mono track with strict I/O: it
// sets the arrangement to mono on both sides, then passes two input and two output
// channels. The framework's client treats any width other than the agreed one as a host
// that ignored the layout and processes silence, so the track went silent. Here the
// processor gets the agreed channels, the first ones of each bus, and the host's extra
// output channels are left silent; a host that passes the agreed width, or less, reaches
// the framework unchanged.
class Vst3MainBusWidth
{
public:
    // For the framework's VST3 component that hosts `processor`, or none (standalone,
    // tests without a VST3 wrapper).
    static std::unique_ptr<Vst3MainBusWidth> forComponentOf (juce::AudioProcessor& processor);

    virtual ~Vst3MainBusWidth() = default;

    // The interface to give the host, with one reference added for it.
    virtual void* acquireAudioProcessorInterface() = 0;
};
