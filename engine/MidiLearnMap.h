#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace juce { class MidiBuffer; }

// Binds MIDI continuous controllers (CC 0..127, any channel) to parameter ids.
//
// Sharing: the audio thread only stores into the pending values and the captured CC
// number and reads the armed flag, all atomics, so it never waits. The ids and the learn
// target are touched by the message thread and by the host's state threads; a mutex
// that the audio thread never takes keeps those two parties from tearing them.
class MidiLearnMap
{
public:
    static constexpr int numCcs = 128;
    using Mapping = std::pair<int32_t, juce::String>;

    MidiLearnMap();

    // --- table operations (message thread or host state threads) ---------------------

    // Binds id to cc: the id leaves any other slot and cc's pending value is discarded.
    // A number outside 0..127 or an empty id changes nothing.
    void assign (int32_t cc, const juce::String& id);

    // Unbinds id from every slot (exact comparison). Returns true when a binding went.
    bool removeParameter (const juce::String& id);

    // Unbinds every CC; pending values and learn fields are left alone.
    void clear();

    // Every binding in ascending CC order, as copies.
    std::vector<Mapping> getMappings() const;

    // The id bound to cc, or empty.
    juce::String getParameterForCc (int32_t cc) const;

    // --- learn ------------------------------------------------------------------------

    // Starts learning id (an empty id leaves learning idle); forgets any captured CC.
    void arm (const juce::String& id);

    // Ends a learn without binding.
    void cancel();

    // Removes every binding and ends a learn; the captured CC stays as it was. Returns
    // true when a binding went (an ended learn alone is no change of the bindings).
    bool clearAll();

    // The id being learnt, or empty.
    juce::String getLearnTarget() const;

    // The learn target and every binding, read together under the lock that a state
    // restore takes, so the two never come from different sides of a restore.
    struct LearnStatus
    {
        juce::String learnTarget;
        std::vector<Mapping> mappings;
    };

    LearnStatus getLearnStatus() const;

    // Completes an armed learn whose CC the audio thread has captured: binds the CC to
    // the target and goes idle. Returns true when the bindings changed (not when the CC
    // was already bound to that target alone).
    bool completeLearn();

    // Restores bindings from a saved state in one step: every binding removed, any learn
    // ended, then each pair assigned in order.
    void replaceBindings (const std::vector<Mapping>& bindings);

    // --- audio thread -----------------------------------------------------------------

    // Notes every control change of the block: its value always, its number while a
    // learn is armed. Reads raw bytes, so it never allocates or locks.
    void captureControlChanges (const juce::MidiBuffer& midi) noexcept;

    // --- fields shared with the audio thread (atomics) -------------------------------

    // Last value noted per CC and not yet taken by the processor timer; -1 for none.
    std::array<std::atomic<int32_t>, numCcs> pendingValues;

    // A learn is waiting for a CC.
    std::atomic<bool> learnArmed { false };

    // CC number noted while armed; -1 for none.
    std::atomic<int32_t> learnedCc { -1 };

private:
    std::vector<Mapping> getMappingsLocked() const;
    bool assignLocked (int32_t cc, const juce::String& id);
    int removeParameterLocked (const juce::String& id);

    mutable std::mutex lock;
    std::array<juce::String, numCcs> paramIds; // guarded by lock
    juce::String learnTarget;                  // guarded by lock; non-empty exactly while armed

    JUCE_DECLARE_NON_COPYABLE (MidiLearnMap)
};
