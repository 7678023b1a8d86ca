// The boot data the page is given when an editor opens, and its dump file.

#include "UiFixture.h"
#include "ui/BootDump.h"
#include "ui/BrowserOptions.h"
#include "ui/Vantro500WebPanel.h"
#include "ui/Vantro500Editor.h"

#include <cstdlib>

using namespace osk::ui;

namespace
{
// The ids in the order the boot "params" array must list them; the tests index this table and the
// array together, so its 16 entries must match the size checks of 16.
const char* const parameterOrder[] = { "pre_in", "drive", "mix", "output", "eq_in", "hpf", "lf_freq", "lf_gain",
                                       "lf_q", "mid_freq", "mid_gain", "mid_q", "hf_freq", "hf_gain", "hf_q", "sat" };

// Each helper builds a fresh panel on the fixture's processor, so every call reflects the
// parameter values at the moment of the call.
class BootData : public UiFixture
{
protected:
    // The "params" of a panel opened (first shown) now.
    juce::Array<juce::var> bootParams()
    {
        Vantro500WebPanel panel (processor);
        showOnScreen (panel);
        // The panel must be shown before this: the reading it reports is taken on first showing,
        // and an unshown panel has an empty record.
        const auto params = buildParamsArray (panel);
        return *params.getArray();
    }

    // Returns the first item whose id matches, as a double. A missing id records a non-fatal
    // failure and yields 0.0, so the rest of the test still runs.
    double bootValue (const juce::Array<juce::var>& params, const char* id)
    {
        for (auto& item : params)
            if (item["id"].toString() == id)
                return (double) item["value"];

        ADD_FAILURE() << "no " << id;
        return 0.0;
    }
};
} // namespace

TEST_F (BootData, HoldsEveryParameterInOrderAtItsDefault)
{
    const auto params = bootParams();
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (parameterOrder[i]);
        EXPECT_EQ (params[i]["id"].toString(), parameterOrder[i]);
        // Each item carries exactly two properties, "id" and "value", and nothing else.
        EXPECT_EQ (params[i].getDynamicObject()->getProperties().size(), 2);
        // Values are in real units: the default is normalised, so it goes through convertFrom0to1
        // before the comparison.
        EXPECT_NEAR ((double) params[i]["value"], param (parameterOrder[i]).convertFrom0to1 (param (parameterOrder[i]).getDefaultValue()), 1.0e-3);
    }

    // Worked defaults: the two switches start on (1.0), lf_freq starts at 120 and mix at 100.
    EXPECT_EQ (bootValue (params, "pre_in"), 1.0);
    EXPECT_EQ (bootValue (params, "eq_in"), 1.0);
    EXPECT_NEAR (bootValue (params, "lf_freq"), 120.0, 1.0e-3);
    EXPECT_NEAR (bootValue (params, "mix"), 100.0, 1.0e-6);
}

TEST_F (BootData, SwitchesAreExactlyZeroOrOneAndKnobEndsAreExactlyTheRangeEnds)
{
    // Every parameter is pushed to the same normalised end; the boot data must then read each
    // range's start at 0 and its end at 1.
    for (const float end : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (end);
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (end);

        const auto params = bootParams();
        ASSERT_EQ (params.size(), 16);

        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (parameterOrder[i]);
            const auto& range = param (parameterOrder[i]).getNormalisableRange();
            // Exact equality, not a tolerance: an end must come out as the range bound itself,
            // with no rounding drift.
            EXPECT_EQ ((double) params[i]["value"], (double) (end == 0.0f ? range.start : range.end));
        }
    }

    // The loop left every parameter at 1, so hpf reads its range end of 300; moved to 0, it reads
    // its start of 20.
    EXPECT_EQ (bootValue (bootParams(), "hpf"), 300.0);
    setNormalised ("hpf", 0.0f);
    EXPECT_EQ (bootValue (bootParams(), "hpf"), 20.0);

    // A switch the host left between the ends is still reported as off or on.
    setNormalised ("pre_in", 0.3f);
    // Worked case: a switch at 0.3 must read 0.0 and one at 0.6 must read 1.0, never a fraction.
    setNormalised ("eq_in", 0.6f);
    const auto params = bootParams();
    EXPECT_EQ (bootValue (params, "pre_in"), 0.0);
    EXPECT_EQ (bootValue (params, "eq_in"), 1.0);
}

TEST_F (BootData, TheBootValuesAndThePanelsRecordComeFromOneReading)
{
    Vantro500WebPanel panel (processor);
    // Constructing the panel alone must not take the reading.
    EXPECT_TRUE (panel.getLastValues().isEmpty()) << "read before the panel was shown";

    // Set after the panel was made: the reading is taken when it is first shown.
    setReal ("drive", 7.5f);
    setNormalised ("pre_in", 0.0f);
    showOnScreen (panel);

    const auto& record = panel.getLastValues();
    // The record holds one normalised value per processor parameter, in getParameters order, and
    // each is compared exactly.
    ASSERT_EQ (record.size(), processor.getParameters().size());

    for (int i = 0; i < record.size(); ++i)
        EXPECT_EQ (record[i], processor.getParameters()[i]->getValue());

    // The boot data is the record in real units, whatever the parameters do afterwards,
    // hidden and shown again included (the page is opened once).
    setReal ("drive", -3.0f);
    // Hiding and reshowing must not take a new reading, so drive stays at 7.5 although the
    // parameter is now -3.
    panel.setVisible (false);
    panel.setVisible (true);
    const auto params = *buildParamsArray (panel).getArray();
    EXPECT_NEAR (bootValue (params, "drive"), 7.5, 1.0e-4);
    EXPECT_EQ (bootValue (params, "pre_in"), 0.0);
}

// Expects the web view's data folder to sit three levels below the user's application data
// directory.
TEST (WebViewUserData, LivesUnderTheUsersApplicationDataFolder)
{
    const auto folder = getWebViewUserDataFolder();
    EXPECT_EQ (folder.getFileName(), "WebView2");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "VANTRO500");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "OSK Audio");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

namespace
{
// Each test gets a fresh directory. TearDown unsets the dump variable so it cannot reach later
// tests, then deletes the directory and everything in it.
class BootDump : public UiFixture
{
protected:
    // Used only for a unique path; SetUp creates a directory at that path.
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        ::unsetenv (bootDumpVariable);
        folder.deleteRecursively();
    }

    // The last argument 1 overwrites any value already set.
    static void setVariable (const juce::String& value) { ::setenv (bootDumpVariable, value.toRawUTF8(), 1); }

    juce::Array<juce::File> everythingIn (const juce::File& dir) const
    {
        // Recursive, and counts directories too, so a stray temporary file or a created subfolder
        // makes the count wrong.
        return dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
    }

    // A small boot object with two params, drive 1.5 and eq_in 0.0, enough to check the dump
    // format without a panel.
    static juce::var someBoot()
    {
        auto* boot = new juce::DynamicObject();
        juce::Array<juce::var> params;
        for (auto [id, value] : { std::pair { "drive", 1.5 }, std::pair { "eq_in", 0.0 } })
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("id", id);
            item->setProperty ("value", value);
            params.add (juce::var (item));
        }
        boot->setProperty ("params", params);
        return juce::var (boot);
    }

    // Raw bytes, so the tests can check line endings and a byte order mark byte by byte.
    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }
};
} // namespace

TEST_F (BootDump, UnsetOrEmptyWritesNothing)
{
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // With the working directory inside the folder, any file written to a relative path lands
    // there and fails the emptiness check.
    folder.setAsCurrentWorkingDirectory();

    ::unsetenv (bootDumpVariable);
    writeBootDumpIfAsked (someBoot());
    setVariable ("");
    writeBootDumpIfAsked (someBoot());
    { Vantro500WebPanel panel (processor); showOnScreen (panel); }

    // The old directory is restored before the check, so a failed expectation does not leave the
    // process inside a folder that TearDown deletes.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (everythingIn (folder).isEmpty());
}

TEST_F (BootDump, WritesTheScriptWithCrLfAndNoByteOrderMark)
{
    const auto target = folder.getChildFile ("boot.js");
    setVariable (target.getFullPathName());

    writeBootDumpIfAsked (someBoot());

    ASSERT_TRUE (target.existsAsFile());
    // The framework's multi-line JSON may already end its lines with CR LF; each line feed
    // ends up with exactly one carriage return before it.
    const auto expected = (juce::String ("window.VANTRO500_DEMO_BOOT = ") + juce::JSON::toString (someBoot(), false) + ";\n")
                              .replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto bytes = bytesOf (target);
    EXPECT_EQ (bytes.toString(), expected);
    EXPECT_EQ (bytes.getSize(), expected.getNumBytesAsUTF8());

    const auto* raw = static_cast<const unsigned char*> (bytes.getData());
    // The file must not begin with the UTF-8 byte order mark EF BB BF.
    EXPECT_FALSE (bytes.getSize() >= 3 && raw[0] == 0xef && raw[1] == 0xbb && raw[2] == 0xbf);
    EXPECT_TRUE (bytes.toString().startsWith ("window.VANTRO500_DEMO_BOOT = {\r\n"));
    EXPECT_TRUE (bytes.toString().endsWith ("};\r\n"));

    // Every line feed must have a carriage return directly before it.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (raw[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && raw[i - 1] == '\r') << "a bare line feed at " << i;
        }

    // The JSON part reads back as the boot object.
    const auto json = bytes.toString().fromFirstOccurrenceOf ("= ", false, false).upToLastOccurrenceOf (";", false, false);
    // Both sides are re-serialised the same way, so only the content is compared, not its layout.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (json), true), juce::JSON::toString (someBoot(), true));

    // Exactly one entry, boot.js itself.
    EXPECT_EQ (everythingIn (folder).size(), 1) << "no temporary file is left behind";
}

TEST_F (BootDump, EachOpeningReplacesTheWholeFile)
{
    const auto target = folder.getChildFile ("boot.js");
    // A prefill of 100000 '#' characters: a write that did not truncate the file would leave some
    // of them behind.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("#", 100000)));
    setVariable (target.getFullPathName());

    {
        Vantro500WebPanel panel (processor);
        showOnScreen (panel);   // the panel's opening writes the dump
    }

    const auto first = target.loadFileAsString();
    EXPECT_TRUE (first.startsWith ("window.VANTRO500_DEMO_BOOT = {"));
    EXPECT_FALSE (first.containsChar ('#'));
    EXPECT_TRUE (first.contains ("\"lf_freq\""));

    // The second panel reads its own showing, so drive must appear as 12 and the file must differ
    // from the first dump.
    setReal ("drive", 12.0f);
    { Vantro500WebPanel panel (processor); showOnScreen (panel); }
    const auto second = target.loadFileAsString();
    EXPECT_NE (second, first);

    const auto json = second.fromFirstOccurrenceOf ("= ", false, false).upToLastOccurrenceOf (";", false, false);
    const auto params = juce::JSON::parse (json)["params"];
    ASSERT_EQ (params.size(), 16);
    // Index 1 is drive, following parameterOrder.
    EXPECT_EQ (params[1]["id"].toString(), "drive");
    EXPECT_NEAR ((double) params[1]["value"], 12.0, 1.0e-4);

    EXPECT_EQ (everythingIn (folder).size(), 1);
}

TEST_F (BootDump, AFolderThatDoesNotExistGetsNothing)
{
    // The dump path's parent folder does not exist; writing must neither create it nor fall back
    // to another place.
    const auto missing = folder.getChildFile ("missing");
    const auto target = missing.getChildFile ("boot.js");
    setVariable (target.getFullPathName());

    writeBootDumpIfAsked (someBoot());
    { Vantro500WebPanel panel (processor); showOnScreen (panel); }

    EXPECT_FALSE (missing.exists());
    EXPECT_TRUE (everythingIn (folder).isEmpty());
}

// Hosts make editors they never show; those read nothing and write no dump, and the one
// shown afterwards dumps the values of its own showing.
TEST_F (BootDump, EditorsNeverShownWriteNothingAndTheShownOneDumpsItsShowing)
{
    const auto target = folder.getChildFile ("boot.js");
    setVariable (target.getFullPathName());

    // Two editors are made and destroyed unshown; neither may write the dump.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> unseen (processor.createEditor());
        EXPECT_FALSE (target.exists()) << i;
    }

    EXPECT_TRUE (everythingIn (folder).isEmpty());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Drive is set after the editor is made but before it is shown, so a dump of -6 proves the
    // reading is taken at showing.
    setReal ("drive", -6.0f);
    EXPECT_FALSE (target.exists());
    showOnScreen (*editor);
    ASSERT_TRUE (target.existsAsFile());

    const auto text = target.loadFileAsString();
    const auto json = text.fromFirstOccurrenceOf ("= ", false, false).upToLastOccurrenceOf (";", false, false);
    // Index 1 is drive.
    EXPECT_NEAR ((double) juce::JSON::parse (json)["params"][1]["value"], -6.0, 1.0e-4);
}
