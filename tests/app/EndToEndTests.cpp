// The engineer's first minutes with the built application, through the X server and the
// audio server as a user meets them: a master dragged in and analysed, heard, looked at in
// every view, saved, closed with changes, reopened from the recent sessions, and a file at
// a rate the device does not offer.
#include "app/ApplicationProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace EndToEndTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Sized for the sanitizer build on a loaded machine, where the window's message thread
    // can be busy painting for many seconds: each is free when the state comes.
    constexpr int startMs = 90000, analysisMs = 90000, stepMs = 60000, exitMs = 30000;

    /** The window's margin colour, and what a card's dimming leaves of it. */
    const juce::Colour marginColour (0xff0a0a0a), dimmedMarginColour (0xff050505);

    /** Editor-local point on the left margin, where the drop outline shows. */
    const juce::Point<int> marginProbe (2, 450);

    /** How far above its bottom edge the framework's file dialog has its file name field. */
    constexpr int fileFieldAboveFoot = 62;

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** "0:02.1  /  0:10.0" -> 2.1 (the part before the slash). */
    double positionSeconds (const juce::var& state)
    {
        const auto text = state["state"]["positionText"].toString().upToFirstOccurrenceOf ("/", false, false).trim();
        return text.upToFirstOccurrenceOf (":", false, false).getIntValue() * 60.0
               + text.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
    }

    juce::var overlayNamed (const juce::var& state, const juce::String& name)
    {
        if (const auto* overlays = state["state"]["overlays"].getArray())
            for (const auto& overlay : *overlays)
                if (overlay["name"].toString() == name)
                    return overlay;
        return {};
    }

    /** The screen bounds of the button captioned `caption` on the visible card `name`. */
    juce::var cardButton (const juce::var& state, const juce::String& name, const juce::String& caption)
    {
        const auto overlay = overlayNamed (state, name);
        if (const auto* buttons = overlay["buttons"].getArray())
            for (int i = 0; i < buttons->size(); ++i)
                if (buttons->getReference (i).toString() == caption)
                    return overlay["buttonBounds"][i];
        return {};
    }

    juce::StringArray textsOf (const juce::var& list)
    {
        juce::StringArray texts;
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
                texts.add (item.toString());
        return texts;
    }

    /** RMS in dBFS of all channels of `file` from `startSample` for at most `length`. */
    double rmsDb (const juce::File& file, juce::int64 startSample, int length)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr || startSample >= reader->lengthInSamples)
            return -200.0;
        length = (int) std::min<juce::int64> (length, reader->lengthInSamples - startSample);
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
        reader->read (&buffer, 0, length, startSample, true, true);
        double sum = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        return 10.0 * std::log10 (sum / (double) (length * buffer.getNumChannels()) + 1.0e-20);
    }

    /** The first sample of `file`'s first channel above -40 dBFS, or -1. */
    juce::int64 firstSound (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return -1;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > 0.01f)
                return i;
        return -1;
    }

    /** A recorder of the application's outputs, ended by its id when it is dropped early. */
    struct OutputRecorder
    {
        bool start (const juce::File& into, double seconds)
        {
            juce::StringArray command { "jack_rec", "-f", into.getFullPathName(), "-d", juce::String (seconds), "-b", "24" };
            command.addArray (jackPorts ("Quillfen:out"));
            return process.start (command);
        }

        bool finish (int timeoutMs) { return process.waitForProcessToFinish (timeoutMs); }

        HelperProcess process;
    };

    /** The test's own files, made with sox: a master, one at 44.1 kHz, and something else. */
    struct Material
    {
        explicit Material (const juce::File& folder)
            : tone (folder.getChildFile ("tone.wav")), tone441 (folder.getChildFile ("tone441.wav")),
              notes (folder.getChildFile ("notes.txt"))
        {
            folder.createDirectory();
            run ("sox -n -r 48000 -c 2 -b 24 " + tone.getFullPathName() + " synth 10 sine 1000 vol -20dB");
            run ("sox -n -r 44100 -c 2 -b 24 " + tone441.getFullPathName() + " synth 5 sine 1000 vol -20dB");
            notes.replaceWithText ("levels look fine\n");
        }

        bool made() const { return tone.getSize() > 1000000 && tone441.getSize() > 100000 && notes.existsAsFile(); }

        /** The master's RMS as sox measures it (dBFS). */
        double toneRmsDb() const
        {
            const auto stats = run ("sox " + tone.getFullPathName() + " -n stats");
            for (const auto& line : juce::StringArray::fromLines (stats))
                if (line.startsWith ("RMS lev dB"))
                    return line.fromFirstOccurrenceOf ("dB", false, false).trim().getDoubleValue();
            return 0.0;
        }

        juce::File tone, tone441, notes;
    };
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.fakeOpener = true;
        app.uiStateFile = app.home.getChildFile ("ui-state.json");
        shots = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillfen-end-to-end");
        shots.createDirectory();
    }

    /** Starts the application and waits until its window writes a state with the editor. */
    ::testing::AssertionResult startAndShow()
    {
        app.uiStateFile.deleteFile();
        if (! app.start())
            return ::testing::AssertionFailure() << "the application did not start";
        if (! app.stateWhere ([] (const juce::var& s) { return s["editor"].size() == 4 && (int) s["state"]["ticks"] > 5; }, startMs))
            return ::testing::AssertionFailure() << "no window state within " << startMs / 1000 << " s";
        if (! waitFor ([&] { windowId = app.findWindow(); return windowId.isNotEmpty(); }, stepMs))
            return ::testing::AssertionFailure() << "the window is not shown";
        return ::testing::AssertionSuccess();
    }

    /** A screenshot of the editor, kept beside the others for a person to look at. */
    juce::Image shot (const juce::String& name)
    {
        juce::Image image;
        waitFor ([&] { image = app.grabEditor (shots.getChildFile (name + ".png")); return image.isValid(); }, stepMs);
        return image;
    }

    /** The whole display, for what lies outside the editor (menus, dialogs). */
    void screenShot (const juce::String& name)
    {
        run ("import -window root " + shots.getChildFile (name + ".png").getFullPathName());
    }

    juce::Colour probe (const juce::Image& image, juce::Point<int> at = marginProbe)
    {
        return image.isValid() ? image.getPixelAt (at.x, at.y) : juce::Colour();
    }

    /** The margin probe of a screenshot taken once the window shows what its state file
        already says: the window writes its state on a tick and paints after it, which a
        sanitizer build does late. Shoots again until `shows` holds or a step's time passes. */
    juce::Colour probeOnceShown (const juce::String& name, const std::function<bool (juce::Colour)>& shows)
    {
        juce::Colour colour;
        waitFor ([&] { colour = probe (shot (name)); return shows (colour); }, stepMs);
        return colour;
    }

    /** The drag source's command line for dragging `paths` from another client over the
        editor's (300, 300): `mode` is "drop" or "hover MS". */
    juce::StringArray dragCommand (const juce::String& mode, const juce::StringArray& paths) const
    {
        const auto editor = app.state["editor"];
        juce::StringArray command { QUILLFEN_XDND_SOURCE, windowId, juce::String ((int) editor[0] + 300), juce::String ((int) editor[1] + 300) };
        command.addTokens (mode, " ", {});
        command.addArray (paths);
        return command;
    }

    /** Runs a drag to its end; the drag source's exit status (0 when the window took part). */
    int drag (const juce::String& mode, const juce::StringArray& paths)
    {
        HelperProcess helper;
        if (! helper.start (dragCommand (mode, paths)))
            return -1;
        if (! helper.waitForProcessToFinish (stepMs))
            return -2;
        dragOutput = helper.readAllProcessOutput();
        return (int) helper.getExitCode();
    }

    /** Opens the window's File menu with a click just above the editor's top-left corner. */
    void openFileMenu()
    {
        const auto editor = app.state["editor"];
        run ("xdotool mousemove --sync " + juce::String ((int) editor[0] + 12) + " " + juce::String ((int) editor[1] - 10) + " click 1");
    }

    /** Clicks an empty part of the editor (the brand header's right end), which gives the
        window the keyboard focus. */
    void focusEditor()
    {
        const auto header = app.state["bounds"]["brandHeader"];
        run ("xdotool mousemove --sync " + juce::String ((int) header[0] + (int) header[2] / 2) + " "
             + juce::String ((int) header[1] + 6) + " click 1");
    }

    int changes() const { return (int) app.state["state"]["sessionChangeCount"]; }

    /** The change count once it has stayed the same for a second: a slow window may still
        be counting what an earlier step did. */
    int settledChanges()
    {
        int last = -1;
        for (int tries = 0; tries < 30; ++tries)
        {
            app.stateWhere ([] (const juce::var&) { return true; }, stepMs);
            if (changes() == last)
                break;
            last = changes();
            juce::Thread::sleep (1000);
        }
        return changes();
    }

    ApplicationProcess app;
    WindowManagerAtoms atoms;
    juce::File shots;
    juce::String windowId, dragOutput;
};

TEST_F (EndToEnd, TheEngineersFirstMinutes)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_NEEDS_JACK();
    ASSERT_TRUE (atoms.isValid());

    const Material material (app.home.getChildFile ("material"));
    ASSERT_TRUE (material.made()) << "sox made the test files";
    const auto sessionFile = app.home.getChildFile ("e2e.qfnsession");
    const auto& s = app.state;

    // 1. Start.
    ASSERT_TRUE (startAndShow());
    ASSERT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, stepMs)) << jackPorts ("Quillfen").joinIntoString (" ");
    ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["deliveryChip"].toString().isNotEmpty(); }, stepMs));
    {
        SCOPED_TRACE ("start");
        EXPECT_EQ ((int) s["editor"][2], 1360);
        EXPECT_EQ ((int) s["editor"][3], 900);
        const auto image = shot ("1-start");
        EXPECT_EQ (probe (image).getARGB(), marginColour.getARGB());
        EXPECT_EQ (s["state"]["source"].toString(), "live");
        EXPECT_EQ ((int) s["state"]["slotSelected"], 0);
        EXPECT_EQ (s["state"]["liveInputChip"].toString(), "LIVE INPUT");
        EXPECT_FALSE ((bool) s["state"]["liveInputChipLit"]);
        EXPECT_EQ (s["state"]["deliveryChip"].toString(), juce::String::fromUTF8 ("DELIVERY · INCOMPLETE"));
        EXPECT_EQ (s["state"]["overlays"].size(), 0);
    }

    // 2. Drag: a text file is not offered, a WAV is, and leaving takes the outline away.
    {
        SCOPED_TRACE ("drag");
        bool everHighlighted = false;
        EXPECT_EQ (drag ("hover 1500", { material.notes.getFullPathName() }), 0) << dragOutput;
        EXPECT_TRUE (app.stateWhere ([] (const juce::var&) { return true; }, stepMs));
        everHighlighted = (bool) s["state"]["dropHighlight"];
        EXPECT_FALSE (everHighlighted);
        EXPECT_EQ (probe (shot ("2-hover-notes")).getARGB(), marginColour.getARGB());

        // The hover lasts long enough for the state and a grab to catch it.
        HelperProcess hover;
        ASSERT_TRUE (hover.start (dragCommand ("hover 15000", { material.tone.getFullPathName() })));
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return (bool) r["state"]["dropHighlight"]; }, stepMs));
        const auto hovered = probeOnceShown ("2-hover-wav", [] (juce::Colour c) { return c.getRed() > 0xe0 && c.getBlue() > 0xe0; });
        EXPECT_GT (hovered.getRed(), 0xe0) << hovered.toDisplayString (true);
        EXPECT_GT (hovered.getBlue(), 0xe0) << hovered.toDisplayString (true);
        EXPECT_TRUE (hover.waitForProcessToFinish (stepMs));
        EXPECT_EQ (hover.getExitCode(), 0u) << hover.readAllProcessOutput();
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return ! (bool) r["state"]["dropHighlight"]; }, stepMs));
        EXPECT_EQ (probeOnceShown ("2-left", [&] (juce::Colour c) { return c == marginColour; }).getARGB(), marginColour.getARGB());
    }

    // 3. Drop the master: slot A analyses it and the file becomes the source.
    {
        SCOPED_TRACE ("drop");
        EXPECT_EQ (drag ("drop", { material.tone.getFullPathName() }), 0) << dragOutput;
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["slots"][0]["caption"].toString() == juce::String::fromUTF8 ("A…")
                                                                     || r["state"]["slots"][0]["phase"].toString() == "ready"; }, stepMs));
        const auto bornAt = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["slots"][0]["caption"].toString() == "A"
                                                                     && r["state"]["slots"][0]["phase"].toString() == "ready"; }, analysisMs))
            << juce::JSON::toString (s["state"]["slots"]);
        RecordProperty ("analysisMs", (int) (juce::Time::getMillisecondCounter() - bornAt));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["source"].toString() == "file"; }, stepMs));
        EXPECT_EQ ((int) s["state"]["slotSelected"], 1);
        EXPECT_EQ (s["state"]["sourceName"].toString(), "tone.wav");
        EXPECT_EQ (s["state"]["positionText"].toString(), "0:00.0  /  0:10.0");
        EXPECT_EQ (s["state"]["timeText"].toString(), "CURSOR 0:00.0");
        EXPECT_EQ (s["state"]["overlays"].size(), 0) << juce::JSON::toString (s["state"]["overlays"]);
        shot ("3-dropped");
    }

    // 4. Audition: the transport chip plays and pauses, the outputs carry the file.
    {
        SCOPED_TRACE ("audition");
        const auto recording = shots.getChildFile ("4-outputs.wav");
        recording.deleteFile();
        OutputRecorder recorder;
        ASSERT_TRUE (recorder.start (recording, 6.0));
        EXPECT_TRUE (waitFor ([] { return jackPorts ("jackrec").size() >= 2; }, stepMs)) << jackPorts ("").joinIntoString (" ");

        app.click ("analysisSurface.transportButton");
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return (bool) r["state"]["playing"]; }, stepMs));
        EXPECT_EQ (s["state"]["transportCaption"].toString(), "PAUSE");
        // The position follows the audio the device has taken: it moves on through the file
        // as playback goes, at whatever pace a loaded machine lets the device run.
        const double from = positionSeconds (s);
        EXPECT_TRUE (app.stateWhere ([&] (const juce::var& r) { return positionSeconds (r) >= from + 2.0; }, stepMs))
            << s["state"]["positionText"].toString();
        shot ("4-playing");

        EXPECT_TRUE (recorder.finish (stepMs));
        const auto onset = firstSound (recording);
        ASSERT_GE (onset, 0) << "the outputs stayed silent: " << recording.getSize() << " bytes, "
                             << recorder.process.readAllProcessOutput();
        EXPECT_NEAR (rmsDb (recording, onset + 4800, 48000), material.toneRmsDb(), 0.5);

        app.click ("analysisSurface.transportButton");
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return ! (bool) r["state"]["playing"]; }, stepMs));
        const double pausedAt = positionSeconds (s);
        juce::Thread::sleep (700);
        app.stateWhere ([] (const juce::var&) { return true; }, stepMs);
        EXPECT_EQ (positionSeconds (s), pausedAt);

        focusEditor();
        ApplicationProcess::keys ("space");
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return (bool) r["state"]["playing"]; }, stepMs));
        ApplicationProcess::keys ("space");
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return ! (bool) r["state"]["playing"]; }, stepMs));
    }

    // 5. Views: each segment shows its view and counts one change.
    {
        SCOPED_TRACE ("views");
        for (const int view : { 1, 2, 3, 4, 0, 1 })
        {
            const int before = settledChanges();
            app.click ("analysisSurface.viewSelector." + juce::String (view));
            const bool shown = app.stateWhere ([view] (const juce::var& r) { return (int) r["state"]["currentView"] == view
                                                                                   && (int) r["state"]["viewIndex"] == view; }, stepMs);
            if (! shown)
                screenShot ("5-view-" + juce::String (view) + "-display");
            EXPECT_TRUE (shown) << "view " << view << ", clicked at " << juce::JSON::toString (s["bounds"][juce::Identifier ("analysisSurface.viewSelector." + juce::String (view))]);
            EXPECT_EQ (changes(), before + 1) << "view " << view;
            EXPECT_EQ (s["bounds"].hasProperty ("deliveryScopeBar"), view == 4) << "view " << view;
            shot ("5-view-" + juce::String (view));
        }
    }

    // 6. Save: File > Save Session As..., the path typed into the framework's dialog.
    {
        SCOPED_TRACE ("save");
        openFileMenu();
        juce::Thread::sleep (500);
        screenShot ("6-menu");
        ApplicationProcess::keys ("Down Down Down Down");
        screenShot ("6-menu-item");
        ApplicationProcess::keys ("Return");
        juce::String dialog;
        ASSERT_TRUE (waitFor ([&] { dialog = run ("xdotool search --onlyvisible --name ^Save.Session.As$").trim(); return dialog.isNotEmpty(); }, stepMs));
        juce::Thread::sleep (500);
        // The file name field runs along the dialog's foot, above its buttons.
        const auto geometry = juce::StringArray::fromLines (run ("xdotool getwindowgeometry --shell " + dialog.upToFirstOccurrenceOf ("\n", false, false)));
        const auto value = [&] (const char* key)
        {
            for (const auto& line : geometry)
                if (line.startsWith (juce::String (key) + "="))
                    return line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            return 0;
        };
        run ("xdotool mousemove --sync " + juce::String (value ("X") + value ("WIDTH") / 2) + " "
             + juce::String (value ("Y") + value ("HEIGHT") - fileFieldAboveFoot) + " click 1");
        ApplicationProcess::keys ("ctrl+a");
        // The helper's command line is split at spaces, and the test's home has none.
        run ("xdotool type --delay 30 " + sessionFile.getFullPathName());
        screenShot ("6-dialog");
        ApplicationProcess::keys ("Return");
        juce::Thread::sleep (300);
        ApplicationProcess::keys ("Return");
        ASSERT_TRUE (waitFor ([&] { return sessionFile.existsAsFile(); }, stepMs));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return (int) r["state"]["sessionChangeCount"] == 0; }, stepMs));

        const auto xml = juce::XmlDocument::parse (sessionFile);
        ASSERT_NE (xml, nullptr) << sessionFile.loadFileAsString();
        EXPECT_TRUE (xml->hasTagName ("QuillfenSession"));
        EXPECT_EQ (xml->getIntAttribute ("version"), 1);
        const auto* workspace = xml->getChildByName ("workspace");
        ASSERT_NE (workspace, nullptr);
        EXPECT_EQ (workspace->getStringAttribute ("view"), "wave");
        EXPECT_EQ (workspace->getStringAttribute ("source"), "file");
        int slots = 0;
        for (auto* slot : xml->getChildWithTagNameIterator ("slot"))
        {
            ++slots;
            EXPECT_EQ (slot->getIntAttribute ("index", -1), 0);
            EXPECT_EQ (slot->getStringAttribute ("path"), material.tone.getFullPathName());
        }
        EXPECT_EQ (slots, 1);

        // The settings are written a few seconds after they change.
        EXPECT_TRUE (waitFor ([&]
        {
            const auto settings = app.settings();
            const auto* recent = settings != nullptr ? settings->getChildByAttribute ("name", "recentSessions") : nullptr;
            return recent != nullptr && recent->getStringAttribute ("val").startsWith (sessionFile.getFullPathName());
        }, stepMs));
    }

    // 7. A change, then the window closed as a window manager closes it.
    {
        SCOPED_TRACE ("dirty close");
        app.click ("analysisSurface.viewSelector.4");
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return (int) r["state"]["currentView"] == 4
                                                                     && (int) r["state"]["sessionChangeCount"] > 0; }, stepMs));
        ASSERT_TRUE (app.requestClose (windowId));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return overlayNamed (r, "saveSessionOverlay").isObject(); }, stepMs))
            << juce::JSON::toString (s["state"]["overlays"]);
        EXPECT_TRUE (textsOf (overlayNamed (s, "saveSessionOverlay")["lines"]).joinIntoString ("\n").contains ("\"e2e\""))
            << juce::JSON::toString (overlayNamed (s, "saveSessionOverlay"));
        shot ("7-save-card");
        ApplicationProcess::clickAt (cardButton (s, "saveSessionOverlay", "CANCEL"));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["overlays"].size() == 0; }, stepMs));
        juce::Thread::sleep (1000);
        EXPECT_TRUE (app.isRunning());

        ASSERT_TRUE (app.requestClose (windowId));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return overlayNamed (r, "saveSessionOverlay").isObject(); }, stepMs));
        ApplicationProcess::clickAt (cardButton (s, "saveSessionOverlay", juce::String::fromUTF8 ("DON’T SAVE")));
        ASSERT_TRUE (app.waitForNormalExit (exitMs));
    }

    // 8. Reopen from the recent sessions in a new run with the same home.
    {
        SCOPED_TRACE ("reopen");
        ASSERT_TRUE (jackClientNameIsFree());
        ASSERT_TRUE (startAndShow());
        openFileMenu();
        juce::Thread::sleep (500);
        ApplicationProcess::keys ("Down Down Down Right");
        juce::Thread::sleep (300);
        ApplicationProcess::keys ("Return");
        ASSERT_TRUE (app.stateWhere ([&] (const juce::var& r) { return r["state"]["slots"][0]["file"].toString() == material.tone.getFullPathName(); }, stepMs))
            << juce::JSON::toString (s["state"]["slots"]);
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["slots"][0]["caption"].toString() == "A"
                                                                     && r["state"]["slots"][0]["phase"].toString() == "ready"; }, analysisMs));
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["source"].toString() == "file"; }, stepMs));
        // The session's view (WAVE) is restored and shown in the open window.
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return (int) r["state"]["viewIndex"] == 1
                                                                     && (int) r["state"]["currentView"] == 1; }, stepMs))
            << juce::JSON::toString (s["state"]["viewIndex"]) << " " << juce::JSON::toString (s["state"]["currentView"]);
        EXPECT_EQ (s["state"]["overlays"].size(), 0) << juce::JSON::toString (s["state"]["overlays"]);
        EXPECT_TRUE (app.stateWhere ([] (const juce::var& r) { return (int) r["state"]["sessionChangeCount"] == 0; }, stepMs));
        shot ("8-reopened");
    }

    // 9. A file at a rate the device does not offer.
    {
        SCOPED_TRACE ("rate question");
        EXPECT_EQ (drag ("drop", { material.tone441.getFullPathName() }), 0) << dragOutput;
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return cardButton (r, "slotLoadOverlay", "LOAD INTO B").isArray(); }, stepMs))
            << juce::JSON::toString (s["state"]["overlays"]);
        shot ("9-slot-card");
        ApplicationProcess::clickAt (cardButton (s, "slotLoadOverlay", "LOAD INTO B"));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["slots"][1]["phase"].toString() == "ready"; }, analysisMs))
            << juce::JSON::toString (s["state"]["slots"]);
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return overlayNamed (r, "rateMismatchOverlay").isObject(); }, stepMs))
            << juce::JSON::toString (s["state"]["overlays"]);
        const auto card = overlayNamed (s, "rateMismatchOverlay");
        auto buttons = textsOf (card["buttons"]);
        buttons.sort (false);
        EXPECT_EQ (buttons.joinIntoString (","), "CANCEL,CONTINUE");
        EXPECT_TRUE (textsOf (card["lines"]).contains ("This device does not offer 44.1 kHz.")) << juce::JSON::toString (card);
        const auto dimmed = probeOnceShown ("9-rate-card", [&] (juce::Colour c) { return near (c, dimmedMarginColour, 2); });
        EXPECT_TRUE (near (dimmed, dimmedMarginColour, 2)) << dimmed.toDisplayString (true);

        ApplicationProcess::clickAt (cardButton (s, "rateMismatchOverlay", "CONTINUE"));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return r["state"]["overlays"].size() == 0; }, stepMs));
        for (const int slot : { 1, 2 })
        {
            app.click ("analysisSurface.slotSelector." + juce::String (slot));
            EXPECT_TRUE (app.stateWhere ([slot] (const juce::var& r) { return (int) r["state"]["slotSelected"] == slot; }, stepMs));
            juce::Thread::sleep (1000);
            app.stateWhere ([] (const juce::var&) { return true; }, stepMs);
            EXPECT_EQ (s["state"]["overlays"].size(), 0) << "slot " << slot << ": " << juce::JSON::toString (s["state"]["overlays"]);
        }
        shot ("9-after");
    }

    // 10. Closing without saving ends the program, and nothing of it is left.
    {
        SCOPED_TRACE ("close");
        ASSERT_TRUE (app.requestClose (windowId));
        ASSERT_TRUE (app.stateWhere ([] (const juce::var& r) { return overlayNamed (r, "saveSessionOverlay").isObject(); }, stepMs));
        ApplicationProcess::clickAt (cardButton (s, "saveSessionOverlay", juce::String::fromUTF8 ("DON’T SAVE")));
        ASSERT_TRUE (app.waitForNormalExit (exitMs));
        EXPECT_TRUE (jackClientNameIsFree()) << jackPorts ("Quillfen").joinIntoString (" ");
    }
}

} // namespace
} // namespace EndToEndTests
