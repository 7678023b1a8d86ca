/*
 * Drives the processor's MIDI-learn map through a table of cases and counts, with an
 * AudioProcessor listener, the notices a host gets that non-parameter state changed. Each case
 * first sets its starting bindings, then attaches a fresh counter, runs its action, and checks
 * three things: the notice count, that none arrived off the message thread, and the bindings left
 * afterwards. A notice is expected exactly when the saved set of bindings differs after the action
 * and the action was not a state restore.
 */
#include "ProcessorFixture.h"

#include <atomic>
#include <functional>
#include <type_traits>

namespace
{
using Mappings = std::vector<MidiLearnMap::Mapping>;

// Counts what a host hears as "the plug-in's state changed outside its parameters", and
// how much of it came from a thread other than the message thread.
class StateNoticeCounter : private juce::AudioProcessorListener
{
public:
    // Registering in the constructor and removing in the destructor limits a counter to its own
    // lifetime, so each case's setup, done before the counter exists, is never counted.
    explicit StateNoticeCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~StateNoticeCounter() override                                           { processor.removeListener (this); }

    // Atomic because the callback may run on whichever thread made the change, while the test
    // reads the counts afterwards on the message thread.
    std::atomic<int> notices { 0 };
    std::atomic<int> offMessageThread { 0 };

private:
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Parameter changes and other change kinds arrive through this same callback; only the
        // flag for state outside the parameters counts as a notice.
        if (! details.nonParameterStateChanged)
            return;

        ++notices;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }

    // Parameter moves are ignored, which is why the case where a bound CC moves its parameter
    // expects zero notices.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& processor;
};

class MidiLearnNotice : public ProcessorFixture
{
};
} // namespace

// The bindings are saved state no parameter carries, so the host must be told when they
// change, or it will not count the session as changed; but not when a restore replaces
// them (the host made that change) nor when nothing saved changed.
TEST_F (MidiLearnNotice, TheHostHearsOfEveryChangeOfTheBindingsAndOfNothingElse)
{
    using Fixture = std::remove_pointer_t<decltype (this)>;
    struct Case
    {
        const char* what;
        Mappings before;
        std::function<void (Fixture&)> act;
        int notices;
        Mappings after;
    };

    // Builds an action that arms the id, sends the CC at value 64 and ticks; the tick is where a
    // captured CC becomes a binding.
    const auto learn = [] (const char* id, int cc)
    {
        return [id, cc] (Fixture& f)
        {
            f.processor.midiLearnMap.arm (id);
            f.sendCc (cc, 64);
            f.tick();
        };
    };

    // Learning a binding already held, clearing an id bound nowhere, and clearing with no bindings
    // all leave the saved set equal, so each expects 0 notices.
    const Case cases[] = {
        { "a learn completes", {}, learn ("lf_gain", 21), 1, { { 21, "lf_gain" } } },
        { "a learn takes a CC from another id", { { 21, "mix" } }, learn ("lf_gain", 21), 1, { { 21, "lf_gain" } } },
        { "a learn moves an id to another CC", { { 20, "lf_gain" } }, learn ("lf_gain", 21), 1, { { 21, "lf_gain" } } },
        { "a learn of the binding already held", { { 21, "lf_gain" } }, learn ("lf_gain", 21), 0, { { 21, "lf_gain" } } },
        { "a bound CC moves its parameter", { { 21, "lf_gain" } }, [] (Fixture& f) { f.sendCc (21, 100); f.tick(); }, 0, { { 21, "lf_gain" } } },
        { "clear of a bound id", { { 21, "lf_gain" }, { 22, "mix" } },
          [] (Fixture& f) { f.processor.removeMidiLearnBindings ("lf_gain"); }, 1, { { 22, "mix" } } },
        { "clear of an id bound nowhere", { { 22, "mix" } },
          [] (Fixture& f) { f.processor.removeMidiLearnBindings ("lf_gain"); }, 0, { { 22, "mix" } } },
        { "clearAll with bindings", { { 21, "lf_gain" }, { 22, "mix" } },
          [] (Fixture& f) { f.processor.clearMidiLearn(); }, 1, {} },
        { "clearAll with none, ending an armed learn", {},
          [] (Fixture& f) { f.processor.midiLearnMap.arm ("mix"); f.processor.clearMidiLearn(); }, 0, {} },
        { "arm and cancel", { { 22, "mix" } },
          [] (Fixture& f) { f.processor.midiLearnMap.arm ("lf_gain"); f.sendCc (30, 1); f.processor.midiLearnMap.cancel(); f.tick(); },
          0, { { 22, "mix" } } },
        { "a restore replaces the bindings", { { 5, "drive" } },
          [] (Fixture& f)
          {
              // A separate processor produces saved state holding two bindings; restoring it
              // replaces drive on CC 5, yet expects no notice since the host made that change.
              Vantro500Processor saved;
              saved.midiLearnMap.assign (21, "lf_gain");
              saved.midiLearnMap.assign (22, "mix");
              juce::MemoryBlock state;
              saved.getStateInformation (state);
              f.processor.setStateInformation (state.getData(), (int) state.getSize());
          },
          0, { { 21, "lf_gain" }, { 22, "mix" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Setting the starting bindings before the counter is built keeps that step out of the
        // count.
        processor.midiLearnMap.replaceBindings (c.before);

        StateNoticeCounter host (processor);
        c.act (*this);

        EXPECT_EQ (host.notices.load(), c.notices);
        // Any notice raised from the audio side would have to reach the host through the message
        // thread, so none may arrive elsewhere.
        EXPECT_EQ (host.offMessageThread.load(), 0);
        EXPECT_EQ (mappings(), c.after);
    }
}
