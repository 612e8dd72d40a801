// The built application, run as its own process with HOME in a temporary folder, on the
// display the tests have (Xvfb under scripts/test) and the audio server they have.
#include "app/ApplicationProcess.h"
#include "app/JackShellSupport.h"
#include "batch/BatchQcWorkspace.h"

#include <set>

namespace ApplicationRunTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    juce::XmlElement* valueOf (juce::XmlElement& settings, const char* key)
    {
        return settings.getChildByAttribute ("name", key);
    }
}

TEST (ApplicationRun, FirstRunStoresItsSettingsAndShowsTheWindowAtItsSize)
{
    QUILLFEN_NEEDS_DISPLAY();
    // The first run opens the default device, which may be the JACK server's.
    QUILLFEN_TAKE_JACK_TURN_IF_SERVED();

    ApplicationProcess app;
    const auto screenshot = app.home.getChildFile ("window.png");
    ASSERT_TRUE (app.start());

    // The window maps once the editor is built; grab it at a real size, retrying while it
    // is not yet viewable or not yet painted (a loaded machine is slow). Title bar, margin
    // and panels may share dark colours, but a painted editor shows many colours down one
    // column where an unpainted window shows one or two.
    juce::Image image;
    juce::String windowId, grabbed;
    const auto painted = [&]
    {
        if (! image.isValid() || image.getHeight() <= 100)
            return false;
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); ++y)
            colours.insert (image.getPixelAt (image.getWidth() / 4, y).getARGB());
        return colours.size() > 4;
    };
    waitFor ([&]
    {
        windowId = app.findWindow();
        if (windowId.isEmpty())
            return false;
        grabbed = run ("import -window " + windowId + " " + screenshot.getFullPathName());
        image = juce::ImageFileFormat::loadFrom (screenshot);
        return painted();
    }, 30000);

    EXPECT_TRUE (painted()) << windowId << ": " << grabbed;
    // The editor is 1360 x 900; the window adds its title bar above it and a thin border.
    EXPECT_GE (image.getWidth(), 1360);
    EXPECT_LE (image.getWidth(), 1370);
    EXPECT_GT (image.getHeight(), 900);
    EXPECT_LT (image.getHeight(), 960);

    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr) << app.settingsFile.getFullPathName();
    ASSERT_NE (valueOf (*xml, "shouldMuteInput"), nullptr);
    EXPECT_EQ (valueOf (*xml, "shouldMuteInput")->getStringAttribute ("val"), "0");
    ASSERT_NE (valueOf (*xml, "windowX"), nullptr);
    ASSERT_NE (valueOf (*xml, "windowY"), nullptr);
    // With no stored position the window opens centred on the display. The grab holds the
    // resizable window's frame, which the stored position may or may not count.
    // A query waits while another client holds the display (a screen grab): asked again
    // until it answers.
    juce::String root;
    ASSERT_TRUE (waitFor ([&] { root = run ("xwininfo -root"); return root.contains ("Height:"); }, 60000));
    const auto rootSize = [&] (const char* label) { return root.fromFirstOccurrenceOf (label, false, false).trim().getIntValue(); };
    const int frame = (image.getWidth() - 1360) / 2;
    EXPECT_NEAR (valueOf (*xml, "windowX")->getIntAttribute ("val"), (rootSize ("Width:") - image.getWidth()) / 2, frame + 2);
    EXPECT_NEAR (valueOf (*xml, "windowY")->getIntAttribute ("val"), (rootSize ("Height:") - image.getHeight()) / 2, frame + 2);
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
    EXPECT_EQ (valueOf (*xml, "lastStateFile"), nullptr);
    EXPECT_EQ (valueOf (*xml, "preferredLiveInputDevice"), nullptr);

    if (auto* audio = valueOf (*xml, "audioSetup"))
    {
        if (auto* setup = audio->getChildByName ("DEVICESETUP"))
        {
            EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
        }
    }
}

TEST (ApplicationRun, SavedInputIsClosedAtStartUpAndNotStoredAgain)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app;
    app.writeSettings ([] (juce::PropertiesFile& file)
    {
        file.setValue ("audioSetup", quillfen::test::jackSystemSetup (true).get());
        file.setValue ("shouldMuteInput", true);
    });
    ASSERT_TRUE (app.start());

    // The policy has run once the window is shown: the output ports only. The client of
    // that name is this program's while the test holds the turn.
    EXPECT_TRUE (waitFor ([&] { return app.findWindow().isNotEmpty(); }, 30000));
    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 10000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty()) << jackPorts ("Quillfen").joinIntoString (" ");

    ASSERT_TRUE (app.interruptAndWait());
    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    auto* audio = valueOf (*xml, "audioSetup");
    ASSERT_NE (audio, nullptr);
    auto* setup = audio->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
    ASSERT_NE (valueOf (*xml, "shouldMuteInput"), nullptr);
    EXPECT_EQ (valueOf (*xml, "shouldMuteInput")->getStringAttribute ("val"), "0");
}

TEST (ApplicationRun, InterruptedWhileStartingItEndsNormallyAndKeepsItsSettings)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app;
    app.writeSettings ([] (juce::PropertiesFile& file)
    {
        file.setValue ("audioSetup", quillfen::test::jackSystemSetup (true).get());
    });
    ASSERT_TRUE (app.start());

    // The device opens long before the editor is built and the window shown: the interrupt
    // arrives while the program still starts.
    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 30000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty()) << "the stored input never opens";
    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    auto* audio = valueOf (*xml, "audioSetup");
    ASSERT_NE (audio, nullptr);
    auto* setup = audio->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
}

TEST (ApplicationRun, WithoutADisplayOnlyTheHolderRunsAndItsStateIsSaved)
{
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app (false);
    app.writeSettings ([] (juce::PropertiesFile& file) { file.setValue ("audioSetup", quillfen::test::jackSystemSetup (false).get()); });
    ASSERT_TRUE (app.start());

    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 30000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
    EXPECT_NE (valueOf (*xml, "audioSetup"), nullptr);
    EXPECT_EQ (valueOf (*xml, "windowX"), nullptr) << "no window was built";
}

TEST (ApplicationRun, TheBatchWorkspaceShowsInTheWindowStateFile)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_TAKE_JACK_TURN_IF_SERVED();

    ApplicationProcess app;
    // A stored batch of one track, in the file the window's workspace restores from.
    const auto master = app.home.getChildFile ("Master.wav");
    ASSERT_TRUE (master.replaceWithText ("stands in for a master"));
    const auto batchFile = app.settingsFile.getSiblingFile ("Quillfen-BatchQC-DesignTest.json");
    {
        BatchQcWorkspace stored (nullptr, batchFile);
        app.settingsFile.getParentDirectory().createDirectory();
        stored.addEntry (master, "PASS", "TRUE PEAK   PASS");
        stored.saveBatch();
    } // a workspace writes the saves asked for before it goes
    ASSERT_TRUE (batchFile.existsAsFile());

    app.uiStateFile = app.home.getChildFile ("ui-state.json");
    ASSERT_TRUE (app.start());

    const auto& root = app.state;
    const auto stateWhere = [&] (const std::function<bool (const juce::var&)>& holds) { return app.stateWhere (holds, 30000); };
    const auto click = [&] (const juce::String& control) { return app.click (control); };

    // DELIVERY, then BATCH on its scope bar, as the engineer clicks them, once the window is
    // shown (it writes its state while it still starts, unmapped).
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["bounds"].hasProperty ("analysisSurface.viewSelector.4"); }));
    ASSERT_TRUE (waitFor ([&] { return app.findWindow().isNotEmpty(); }, 30000));
    click ("analysisSurface.viewSelector.4");
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["bounds"].hasProperty ("deliveryScopeBar.2"); }))
        << juce::JSON::toString (root["state"]);
    click ("deliveryScopeBar.2");
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["state"]["batchWorkspace"] == "visible"; }))
        << juce::JSON::toString (root["state"]);
    // The stored batch is read on the workspace's writer thread and put in place by its poll.
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["state"]["batch"]["entries"].size() > 0; }))
        << juce::JSON::toString (root["state"]);

    const auto batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "overview");
    ASSERT_EQ (batch["entries"].size(), 1);
    EXPECT_EQ (batch["entries"][0]["path"].toString(), master.getFullPathName());
    EXPECT_FALSE (batch["entries"][0]["verdict"].toString().isEmpty());
    EXPECT_FALSE ((bool) batch["scanning"]);
    EXPECT_EQ (batch["aac"].toString(), "none");
    EXPECT_FALSE (batch["status"].toString().isEmpty());

    // The workspace's visible controls lie inside the window's editor.
    const auto editor = root["editor"];
    const juce::Rectangle<int> editorArea ((int) editor[0], (int) editor[1], (int) editor[2], (int) editor[3]);
    int controls = 0;
    for (const auto& property : root["bounds"].getDynamicObject()->getProperties())
        if (property.name.toString().startsWith ("batchQcWorkspace."))
        {
            const auto& b = property.value;
            EXPECT_TRUE (editorArea.contains (juce::Rectangle<int> ((int) b[0], (int) b[1], (int) b[2], (int) b[3])))
                << property.name.toString();
            ++controls;
        }
    EXPECT_GT (controls, 3);
    EXPECT_TRUE (root["bounds"].hasProperty ("batchQcWorkspace.chooseFolderButton"));

    ASSERT_TRUE (app.interruptAndWait());
}

} // namespace
} // namespace ApplicationRunTests
