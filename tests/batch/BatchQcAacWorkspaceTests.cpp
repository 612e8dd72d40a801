/*
 * Takes the AAC check of the batch workspace from the button press to the stored report and the
 * switch between original and decoded audio. The fixture scans one track, puts shell scripts or
 * the installed ffmpeg into the workspace's tool settings and calls the timer callbacks by hand,
 * so a test decides when a poll happens. A run ends accepted, rejected or cancelled, and in each
 * case the AAC timer stops, which is what the waits look for. The decoded audio and the scripts
 * have to be in place before a check starts. Report text, findings and the engine path are tested
 * without the fixture.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcAacPreview.h"
#include "batch/BatchQcFile.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace BatchQcAacWorkspaceTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // One wording covers every rejection, so the tests tell the causes apart by how they set up
    // the run, not by the message.
    const juce::String unavailable { "AAC preview unavailable. Check the source and AAC encoder." };

    // Uses EXPECT because the ASSERT macros need a function that returns void; after a failed
    // write the path is still returned and the run that uses it fails later.
    juce::File script (const TemporaryFolder& folder, const juce::String& name, const juce::String& body)
    {
        const auto tool = folder.file (name);
        EXPECT_TRUE (tool.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        // Owner-only rwx: without the execute bit the script could not be started as a program.
        EXPECT_EQ (::chmod (tool.getFullPathName().toRawUTF8(), 0700), 0);
        return tool;
    }

    /** A scanned batch of one track in a workspace without an engine, the track shown. */
    struct BatchQcAacWorkspace : ::testing::Test
    {
        // Declared first because the paths below are built from it. Members are destroyed in
        // reverse order, so the workspace is gone before its folder is.
        TemporaryFolder folder;
        juce::File batchFile = folder.file ("batch.json");
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
        juce::File track;
        /** What the stand-in ffmpeg hands back as the decoded file. */
        juce::File prepared = folder.file ("prepared.wav");

        // An ASSERT that fails in here only leaves this helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too and does not go on to use an entry
        // that was never made.
        void scanAndShow (const juce::File& file)
        {
            track = file;
            ws->addInputs ({ file.getFullPathName() });
            ASSERT_TRUE (waitUntil ([this]
            {
                // The callback is called only while a scan is running; the state is read again
                // afterwards, so the poll that finishes the scan also ends the wait.
                if (ws->isScanning())
                    ws->timerCallback (BatchQcWorkspace::scanTimer);
                return ! ws->isScanning();
            }));
            // The synchronous notification runs the selection handler before this call returns, so
            // shownEntry() can be checked on the next line.
            ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
            ASSERT_NE (ws->shownEntry(), nullptr);
        }

        /** ffmpeg stand-in that copies `prepared` to its last argument. */
        void useCopyingFfmpeg()
        {
            // Nothing creates this file, which leaves the script below as the tool that can run.
            ws->aacTools.converter = folder.file ("no-converter").getFullPathName();
            // The shell loop does nothing but leave the final argument in `last`, the output path.
            // The path of `prepared` is written into the script here, so assigning `prepared`
            // later has no effect until this is called again.
            ws->aacTools.ffmpegCandidates = {
                script (folder, "ffmpeg", "for last in \"$@\"; do :; done; cp '" + prepared.getFullPathName() + "' \"$last\"")
                    .getFullPathName()
            };
        }

        void useSlowFfmpeg()
        {
            // With exec the sleep takes the place of the shell, so stopping the started process
            // stops the sleep itself and leaves no child behind.
            ws->aacTools.ffmpegCandidates = { script (folder, "slow-ffmpeg", "exec sleep 30").getFullPathName() };
        }

        // True means only that the timer has stopped, which is also so after a rejection or when
        // no check was started. Callers look at aacReady or aacPreview to learn how the run ended.
        bool finishAac()
        {
            return waitUntil ([this]
            {
                if (ws->isTimerRunning (BatchQcWorkspace::aacTimer))
                    ws->timerCallback (BatchQcWorkspace::aacTimer);
                return ! ws->isTimerRunning (BatchQcWorkspace::aacTimer);
            }, std::chrono::seconds (120));
        }

        // Needs a scanned track, and the reference must not be kept once `ws` is replaced.
        BatchQcWorkspace::Entry& entry() { return ws->entries.front(); }
    };

    // A tone driven into clipping: tripling the sine pushes its crests past full scale and the
    // limit cuts them off at 0.99. The reconstructed wave between samples can rise above such flat
    // tops, which gives the true peak measurement a loud signal to work on.
    juce::AudioBuffer<float> hotTone (double rate, double seconds)
    {
        auto signal = makeSine (rate, 2, 997.0, -1.0, seconds);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (channel, i, juce::jlimit (-0.99f, 0.99f, 3.0f * signal.getSample (channel, i)));
        return signal;
    }
}

TEST (BatchQcAacText, TimeAtWritesThreeDecimals)
{
    EXPECT_EQ (BatchQcWorkspace::timeAt (12.5), "12.500 s");
    EXPECT_EQ (BatchQcWorkspace::timeAt (0.0), "0.000 s");
    // Rounding carries into the whole seconds, and an hour is still written as seconds, with no
    // minutes or hours split off.
    EXPECT_EQ (BatchQcWorkspace::timeAt (3599.9996), "3600.000 s");
}

// The decoded result is the same throughout; only the source's peak and length vary, and each adds
// or drops one line of its own after the fixed head.
TEST (BatchQcAacText, ReportLinesFollowTheSourcePeakAndLength)
{
    FileAnalysisResult decoded;
    decoded.seconds = 10.0;
    decoded.delivery.truePeakValid = true;
    decoded.delivery.truePeakDbtp = 0.4567f;
    decoded.delivery.truePeakSeconds = 2.5;
    decoded.delivery.truePeakOverEvents = 7;

    const juce::String head = "AAC ROUNDTRIP | FFmpeg AAC-LC, 256 kbps target\nDecoded true peak 0.46 dBTP at 2.500 s | 7 over events.";
    const juce::String source = "\nSource true peak -1.20 dBTP.";
    const juce::String longer = "\nDecoded duration differs from source. Compare timestamps on the AAC timeline.";
    struct Case
    {
        float truePeak;
        double seconds;
        juce::String expected;
    };
    // The decoded file lasts 10 s. A source of 10.02 s is still taken as equal, while 10.03 s and
    // 9.97 s both add the duration line, so the difference counts in either direction. A source
    // peak that is NaN, minus infinity, -140 or lower drops the source line, with -140 itself
    // already counting as no peak.
    const std::vector<Case> cases {
        { -1.2f, 10.0, head + source },
        { -1.2f, 10.02, head + source },
        { -1.2f, 10.03, head + source + longer },
        { -1.2f, 9.97, head + source + longer },
        { std::numeric_limits<float>::quiet_NaN(), 10.0, head },
        { -std::numeric_limits<float>::infinity(), 10.0, head },
        { -140.0f, 10.0, head },
        { -144.0f, 10.0, head },
    };
    for (const auto& c : cases)
    {
        BatchQcWorkspace::Entry entry;
        entry.truePeak = c.truePeak;
        entry.seconds = c.seconds;
        // The float peak 0.4567 is written with two decimals as 0.46, and the time 2.5 with three
        // as 2.500 s.
        EXPECT_EQ (BatchQcWorkspace::aacReportText (BatchQcAacPreview::ffmpegEncoder, decoded, entry), c.expected)
            << c.truePeak << " " << c.seconds;
    }

    BatchQcWorkspace::Entry entry;
    entry.seconds = 10.0;
    // Only the start is compared, because truePeak keeps its default here and the source line is
    // not the point.
    EXPECT_TRUE (BatchQcWorkspace::aacReportText (BatchQcAacPreview::appleEncoder, decoded, entry)
                     .startsWith ("AAC ROUNDTRIP | Apple AAC, 256 kbps target\n"));
}

// The peak goes in first at 2.0 s, then the overs at 3.0, 2.0 and 0.25 s; the clip and DC events
// are passed over. Sorting by time gives 0.25, 2.0, 2.0, 3.0, and as the sort is stable the peak
// stays ahead of the over that shares its time.
TEST (BatchQcAacText, FindingsAreThePeakThenTheOversStablySorted)
{
    FileAnalysisResult decoded;
    decoded.delivery.truePeakSeconds = 2.0;
    using Event = KestovarAnalyzer::DeliveryEvent;
    const std::vector<std::pair<int, double>> events {
        { Event::truePeakOver, 3.0 }, { Event::clip, 0.5 }, { Event::truePeakOver, 2.0 },
        { Event::sustainedDc, 1.0 }, { Event::truePeakOver, 0.25 },
    };
    for (const auto& [kind, at] : events)
    {
        decoded.events[(size_t) decoded.eventCount].kind = kind;
        // The count moves on in this second statement, so the kind and the start time land in the
        // same slot.
        decoded.events[(size_t) decoded.eventCount++].startSeconds = at;
    }
    // Beyond the count: not read.
    decoded.events[(size_t) decoded.eventCount].kind = Event::truePeakOver;

    const auto findings = BatchQcWorkspace::aacFindings (decoded);
    std::vector<std::pair<double, juce::String>> seen;
    for (const auto& f : findings)
        seen.emplace_back (f.seconds, f.label);
    EXPECT_EQ (seen, (std::vector<std::pair<double, juce::String>> {
                         { 0.25, "Decoded AAC over" }, { 2.0, "Decoded AAC true peak" }, { 2.0, "Decoded AAC over" },
                         { 3.0, "Decoded AAC over" } }));

    decoded.eventCount = 0;
    // With no events the peak finding remains, so the list is not empty for a decoded file.
    ASSERT_EQ (BatchQcWorkspace::aacFindings (decoded).size(), 1u);
}

TEST_F (BatchQcAacWorkspace, ControlsAreOfferedForWavAiffAndFlacTracksWithWaveData)
{
    ASSERT_NO_FATAL_FAILURE (scanAndShow (writeTone (folder, "Track.wav", 1.0)));
    struct Case
    {
        const char* container;
        bool wave;
        bool visible;
    };
    // The container text is compared exactly: "wav file" in lower case is not offered the check. A
    // WAV file without wave data is not offered it either.
    for (const auto& c : { Case { "WAV file", true, true }, Case { "AIFF file", true, true }, Case { "FLAC file", true, true },
                           Case { "MP3 file", true, false }, Case { "Ogg-Vorbis file", true, false },
                           Case { "WAV file", false, false }, Case { "wav file", true, false } })
    {
        // Each case changes a copy's worth of state and puts it back. Otherwise the wave data
        // cleared by the sixth case would hide the controls in the seventh, and its container text
        // would go untested.
        auto saved = entry();
        entry().container = c.container;
        if (! c.wave)
            entry().wave.clear();
        ws->refreshAacControls();
        EXPECT_EQ (ws->aacCheckButton.isVisible(), c.visible) << c.container << c.wave;
        EXPECT_EQ (ws->aacSourceBar.isVisible(), c.visible) << c.container << c.wave;
        // Hiding does not disable the button, so it is enabled in the hidden cases as well.
        EXPECT_TRUE (ws->aacCheckButton.isEnabled());
        EXPECT_EQ (ws->aacCheckButton.getTooltip(), c.visible ? "Encode, decode, and measure an AAC preview." : "");
        // Nothing to listen to yet.
        EXPECT_TRUE (ws->aacSourceBar.isSegmentDisabled (1));
        EXPECT_EQ (ws->aacSourceBar.selectedIndex, 0);
        entry() = saved;
    }

    // Without an engine or playAudition the bar cannot switch anything.
    ws->refreshAacControls();
    EXPECT_FALSE (ws->aacSourceBar.enabled);
    // The recorder supplies the workspace's callbacks, which is enough to enable the bar without
    // an engine.
    CallbackRecorder recorder (*ws);
    ws->refreshAacControls();
    EXPECT_TRUE (ws->aacSourceBar.enabled);
    // A pending audition locks the bar even though the callbacks are there.
    recorder.auditionPending = true;
    ws->refreshAacControls();
    EXPECT_FALSE (ws->aacSourceBar.enabled);

    // A stored report offers the AAC segment.
    recorder.auditionPending = false;
    // The text alone unlocks the segment, with no decoded file behind it; choosing it then has to
    // run a new check first.
    entry().aacReport = "AAC ROUNDTRIP | earlier";
    ws->refreshAacControls();
    EXPECT_FALSE (ws->aacSourceBar.isSegmentDisabled (1));
}

TEST_F (BatchQcAacWorkspace, DebianFfmpegPreviewIsAcceptedSavedAndAuditioned)
{
    const auto hot = folder.file ("Hot.wav");
    ASSERT_TRUE (writeAudioFile (hot, hotTone (44100.0, 3.0), 44100.0, 16));
    ASSERT_NO_FATAL_FAILURE (scanAndShow (hot));
    ws->aacTools.ffmpegCandidates = { "/usr/bin/ffmpeg" };
    CallbackRecorder recorder (*ws);
    struct Switch
    {
        juce::File file;
        double seconds;
        bool play;
        bool session;
    };
    std::vector<Switch> switches;
    // Set after the recorder so that this callback replaces the recorder's own and keeps the
    // position, the play flag and whether a session came along.
    ws->switchAudition = [&switches] (const juce::File& f, double s, bool play, std::shared_ptr<FileSession> session)
    {
        switches.push_back ({ f, s, play, session != nullptr });
    };

    ws->aacCheckButton.onClick();
    EXPECT_EQ (ws->aacCheckButton.getButtonText(), "Cancel AAC");
    EXPECT_EQ (ws->statusLabel.getText(), "Preparing AAC preview...");
    EXPECT_FALSE (ws->aacSourceBar.enabled);
    ASSERT_TRUE (finishAac());

    EXPECT_EQ (ws->statusLabel.getText(), "AAC preview ready.");
    EXPECT_EQ (ws->aacCheckButton.getButtonText(), "AAC Check");
    ASSERT_TRUE (ws->aacReady);
    ASSERT_NE (ws->aacPreview, nullptr);
    // This refers into the preview's session, so it stays valid only as long as aacPreview is
    // neither cleared nor replaced.
    const auto& decoded = ws->aacPreview->session->analysis.result;
    EXPECT_EQ (entry().aacReport, BatchQcWorkspace::aacReportText (BatchQcAacPreview::ffmpegEncoder, decoded, entry()));
    EXPECT_TRUE (entry().aacReport.startsWith ("AAC ROUNDTRIP | FFmpeg AAC-LC, 256 kbps target\nDecoded true peak "));
    EXPECT_TRUE (entry().aacReport.contains ("\nSource true peak "));
    ASSERT_FALSE (ws->aacMarkers.empty());
    EXPECT_EQ (ws->aacMarkers.size(), BatchQcWorkspace::aacFindings (decoded).size());
    EXPECT_TRUE (std::is_sorted (ws->aacMarkers.begin(), ws->aacMarkers.end(),
                                 [] (const auto& a, const auto& b) { return a.seconds < b.seconds; }));
    // A check started by the button only makes the decoded file available; the audition stays on
    // the original until the bar is used.
    EXPECT_TRUE (switches.empty());

    // Stored in the batch file.
    ASSERT_TRUE (filesSettled (*ws));
    BatchQcWorkspace restored (nullptr, batchFile);
    // The first workspace has finished writing before this one is built, and this wait lets its
    // own reading finish, so the comparison does not depend on timing.
    ASSERT_TRUE (filesSettled (restored));
    ASSERT_EQ (restored.entries.size(), 1u);
    EXPECT_EQ (restored.entries.front().aacReport, entry().aacReport);

    // "AAC": the decoded file with the preview's session, at the playhead.
    ws->playheadSeconds = 1.25;
    ws->aacSourceBar.onChange (1);
    ASSERT_EQ (switches.size(), 1u);
    EXPECT_EQ (switches[0].file, ws->aacPreview->decodedFile);
    EXPECT_NEAR (switches[0].seconds, 1.25, 1e-9);
    // Nothing was playing, so the switch hands over the position without asking for playback.
    EXPECT_FALSE (switches[0].play);
    EXPECT_TRUE (switches[0].session);
    EXPECT_TRUE (ws->isShownAsDecodedAac (entry()));
    EXPECT_EQ (ws->aacSourceBar.selectedIndex, 1);
    EXPECT_FALSE (ws->aacCheckButton.isEnabled());
    EXPECT_EQ (ws->aacCheckButton.getTooltip(), "Select Original before running the AAC check again.");
    EXPECT_EQ (ws->currentFindings (entry()).front().label.startsWith ("Decoded AAC"), true);
    EXPECT_EQ (ws->auditionRate (entry()), 44100.0);
    // While the decoded variant is shown, its own length counts, not that of the source entry.
    EXPECT_NEAR (ws->auditionDuration (entry()), decoded.seconds, 1e-9);

    // The track is shown as its decoded variant.
    EXPECT_TRUE (ws->aacSourceBar.isVisible() && ws->aacCheckButton.isVisible());
    EXPECT_TRUE (ws->trackTitle.getText().endsWith ("Decoded AAC")) << ws->trackTitle.getText();

    // The button does nothing while the decoded file is shown.
    const auto* preview = ws->aacPreview.get();
    // Calling onClick directly passes by the disabled state, so the handler itself has to refuse.
    // The same pointer afterwards shows that the preview was neither cancelled nor replaced.
    ws->aacCheckButton.onClick();
    EXPECT_EQ (ws->aacPreview.get(), preview);

    // Back to "Original": no session.
    ws->aacSourceBar.onChange (0);
    ASSERT_EQ (switches.size(), 2u);
    EXPECT_EQ (switches[1].file, hot);
    EXPECT_FALSE (switches[1].session);
    EXPECT_EQ (ws->aacSourceBar.selectedIndex, 0);
    EXPECT_TRUE (ws->aacCheckButton.isEnabled());
}

TEST_F (BatchQcAacWorkspace, RejectedPreviewsSayUnavailableAndKeepTheEarlierReport)
{
    // A decoded file without samples: no true peak to trust.
    const auto empty = folder.file ("empty.wav");
    // A valid header with two channels and zero samples: the file opens, but there is nothing to
    // take a true peak from.
    ASSERT_TRUE (writeAudioFile (empty, juce::AudioBuffer<float> (2, 0), 44100.0, 16));
    ASSERT_TRUE (writeAudioFile (prepared, hotTone (44100.0, 1.0), 44100.0, 16));

    struct Case
    {
        const char* name;
        double rate;
        int how; // 0: ffmpeg at a rate it refuses, 1: the source changes meanwhile, 2: an empty decode
    };
    for (const auto& c : { Case { "37800 Hz", 37800.0, 0 }, Case { "source changed", 44100.0, 1 },
                           Case { "no valid true peak", 44100.0, 2 } })
    {
        SCOPED_TRACE (c.name);
        // A new workspace for each case, with no batch file, so no preview, report or entry of the
        // case before carries over.
        ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        const auto source = folder.file (juce::String (c.name) + ".wav");
        ASSERT_TRUE (writeAudioFile (source, makeSine (c.rate, 2, 997.0, -6.0, 1.0), c.rate, 16));
        ASSERT_NO_FATAL_FAILURE (scanAndShow (source));
        // Put in by hand so that a rejection which cleared or overwrote the stored text would show
        // up below.
        entry().aacReport = "AAC ROUNDTRIP | earlier";

        if (c.how == 0)
            ws->aacTools.ffmpegCandidates = { "/usr/bin/ffmpeg" };
        else
        {
            // Chosen before useCopyingFfmpeg() because the script takes in the path at that
            // moment.
            prepared = c.how == 2 ? empty : folder.file ("prepared.wav");
            useCopyingFfmpeg();
        }

        ws->aacCheckButton.onClick();
        // Moved after the press, so the check has already begun with the old modification time and
        // meets the new one before it can accept.
        if (c.how == 1)
            moveModificationTime (source, 5);
        ASSERT_TRUE (finishAac());

        EXPECT_EQ (ws->statusLabel.getText(), unavailable);
        EXPECT_EQ (ws->aacPreview, nullptr);
        EXPECT_FALSE (ws->aacReady);
        EXPECT_TRUE (ws->aacMarkers.empty());
        EXPECT_EQ (ws->aacCheckButton.getButtonText(), "AAC Check");
        EXPECT_EQ (entry().aacReport, "AAC ROUNDTRIP | earlier");
    }
}

TEST_F (BatchQcAacWorkspace, APressDuringARunCancelsAndTheNextPressStartsAnew)
{
    ASSERT_NO_FATAL_FAILURE (scanAndShow (writeTone (folder, "Track.wav", 1.0)));
    useSlowFfmpeg();

    ws->aacCheckButton.onClick();
    ASSERT_NE (ws->aacPreview, nullptr);
    const auto firstFolder = ws->aacPreview->tempFolder;
    // Gives the thread time to get into the 30-second script, so the poll meets a run in progress
    // and has to leave the timer on.
    juce::Thread::sleep (50);
    ws->timerCallback (BatchQcWorkspace::aacTimer);
    EXPECT_TRUE (ws->isTimerRunning (BatchQcWorkspace::aacTimer));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ws->aacCheckButton.onClick();
    // The tool would sleep for 30 s. Returning within one second shows that the press does not
    // wait for it to finish.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (ws->statusLabel.getText(), "AAC check cancelled.");
    EXPECT_EQ (ws->aacPreview, nullptr);
    EXPECT_FALSE (ws->isTimerRunning (BatchQcWorkspace::aacTimer));
    EXPECT_EQ (ws->aacCheckButton.getButtonText(), "AAC Check");
    // The tools stop and the folder goes on the writer thread.
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (firstFolder.exists());

    ws->aacCheckButton.onClick();
    ASSERT_NE (ws->aacPreview, nullptr);
    // A folder of its own keeps the second run apart from the removal of the first one's files.
    EXPECT_NE (ws->aacPreview->tempFolder, firstFolder);
    EXPECT_EQ (ws->aacCheckButton.getButtonText(), "Cancel AAC");
    ws->clearAacPreview();
}

TEST_F (BatchQcAacWorkspace, ChoosingAacForAStoredReportRunsAFreshCheckAndListensOnlyWhilePlaying)
{
    ASSERT_TRUE (writeAudioFile (prepared, hotTone (48000.0, 2.0), 48000.0, 16));
    ASSERT_NO_FATAL_FAILURE (scanAndShow (writeTone (folder, "Track.wav", 2.0, 48000.0)));
    useCopyingFfmpeg();
    CallbackRecorder recorder (*ws);

    // The second round starts from the state the first one left, an accepted preview, so the
    // preview and selection are reset before the report is put in again.
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing);
        ws->clearAacPreview();
        ws->showSelection();
        entry().aacReport = "AAC ROUNDTRIP | stored";
        ws->refreshAacControls();
        ASSERT_FALSE (ws->aacSourceBar.isSegmentDisabled (1));
        // Whether the track is playing decides what happens when the check is done: the finished
        // preview is switched to if it is, and merely kept if not.
        ws->isAuditionPlaying = [playing] (const juce::File&) { return playing; };
        recorder.calls.clear();

        ws->aacSourceBar.onChange (1);
        ASSERT_NE (ws->aacPreview, nullptr);
        EXPECT_TRUE (ws->listenWhenReady);
        // A second choice while it runs starts nothing more.
        const auto* running = ws->aacPreview.get();
        ws->aacSourceBar.onChange (1);
        EXPECT_EQ (ws->aacPreview.get(), running);

        ASSERT_TRUE (finishAac());
        EXPECT_TRUE (ws->aacReady);
        EXPECT_FALSE (ws->listenWhenReady);
        EXPECT_EQ (ws->aacSelected, playing);
        const bool switched = std::find (recorder.calls.begin(), recorder.calls.end(),
                                         CallbackRecorder::named ("switchAudition", ws->aacPreview->decodedFile))
                           != recorder.calls.end();
        EXPECT_EQ (switched, playing);
    }
}

TEST_F (BatchQcAacWorkspace, SwitchingKeepsTheClampedPlayheadOrRestartsPastTheShorterFile)
{
    // The decoded file is shorter than the track, as a trimmed decode would be.
    ASSERT_TRUE (writeAudioFile (prepared, hotTone (48000.0, 1.5), 48000.0, 16));
    ASSERT_NO_FATAL_FAILURE (scanAndShow (writeTone (folder, "Track.wav", 2.0, 48000.0)));
    useCopyingFfmpeg();
    CallbackRecorder recorder (*ws);
    ws->startAacPreview (entry(), false);
    ASSERT_TRUE (finishAac());
    ASSERT_TRUE (ws->aacReady);

    struct Case
    {
        double playhead;
        double toAac;
    };
    // The decoded file lasts 1.5 s. 0.5 is kept, -1.0 is raised to 0, and 1.75 lies past the end
    // and restarts at 0 instead of stopping at the last moment. 1.5 is exactly the end and
    // restarts as well.
    for (const auto c : { Case { 0.5, 0.5 }, Case { -1.0, 0.0 }, Case { 1.75, 0.0 }, Case { 1.5, 0.0 } })
    {
        // switchAacSource() toggles, so every case has to start from the original again.
        ws->aacSelected = false;
        ws->playheadSeconds = c.playhead;
        recorder.calls.clear();
        ws->playAudition = [&recorder] (const juce::File& f, double s)
        {
            recorder.calls.push_back (CallbackRecorder::named ("playAudition", f) + " " + juce::String (s, 3).toStdString());
        };
        // Without switchAudition the workspace falls back to playAudition, which receives the file
        // and the position.
        ws->switchAudition = nullptr;
        ws->switchAacSource();
        EXPECT_TRUE (ws->aacSelected);
        EXPECT_EQ (recorder.calls, std::vector<std::string> {
                                       CallbackRecorder::named ("playAudition", ws->aacPreview->decodedFile) + " "
                                       + juce::String (c.toAac, 3).toStdString() }) << c.playhead;
    }

    // A track changed on disk is refused before anything switches.
    touch (track);
    recorder.calls.clear();
    ws->switchAacSource();
    // The last case left the decoded file selected. A refused switch leaves that as it was, where
    // an accepted one would have gone back to the original.
    EXPECT_TRUE (ws->aacSelected);
    // Counts only the playback calls, so that other callbacks made along the way do not matter.
    EXPECT_EQ (std::count_if (recorder.calls.begin(), recorder.calls.end(),
                              [] (const std::string& call) { return call.rfind ("playAudition", 0) == 0; }),
               0);
}

TEST (BatchQcAacEngine, WithoutCallbacksTheEngineIsSetToTheVariantAndPlaysOrSeeks)
{
    ProcessorHarness harness;
    harness.start();
    auto& engine = harness.processor->filePlaybackEngine;
    TemporaryFolder folder;
    const auto prepared = folder.file ("prepared.wav");
    ASSERT_TRUE (writeAudioFile (prepared, makeSine (48000.0, 2, 997.0, -6.0, 2.0), 48000.0, 16));
    const auto track = writeTone (folder, "Track.wav", 2.0, 48000.0);

    BatchQcWorkspace ws (&engine, juce::File());
    // The analysis result is handed in ready-made, so this test needs no scan.
    ws.addAnalysedReference (track, analysedResult (2.0));
    ws.trackSelector.setSelectedId (2, juce::sendNotificationSync);
    ws.aacTools.ffmpegCandidates = { script (folder, "ffmpeg", "for last in \"$@\"; do :; done; cp '"
                                                                   + prepared.getFullPathName() + "' \"$last\"")
                                         .getFullPathName() };
    ws.startAacPreview (ws.entries.front(), false);
    ASSERT_TRUE (waitUntil ([&ws]
    {
        if (ws.isTimerRunning (BatchQcWorkspace::aacTimer))
            ws.timerCallback (BatchQcWorkspace::aacTimer);
        return ! ws.isTimerRunning (BatchQcWorkspace::aacTimer);
    }));
    ASSERT_TRUE (ws.aacReady);

    // Makes the track count as the file now in the engine, so the switch takes its position from
    // the engine.
    ws.playingPath = track.getFullPathName();
    engine.positionSeconds = 0.75;
    engine.playing = false;
    engine.playWhenReady = false;
    ws.switchAacSource();
    EXPECT_EQ (ws.playingPath, ws.aacPreview->decodedFile.getFullPathName());
    EXPECT_NEAR (ws.playheadSeconds, 0.75, 1e-9);
    EXPECT_FALSE (engine.playWhenReady.load());

    engine.positionSeconds = 1.0;
    engine.playing = true;
    ws.switchAacSource();
    EXPECT_EQ (ws.playingPath, track.getFullPathName());
    EXPECT_NEAR (ws.playheadSeconds, 1.0, 1e-9);
    // playFrom asks the engine to start as soon as audio is ready.
    EXPECT_TRUE (engine.playWhenReady.load() || engine.playing.load());
    // Lets go of the file while the folder still exists: `ws` and `folder` are destroyed before
    // the harness that owns the engine.
    engine.clear();
}

} // namespace
} // namespace BatchQcAacWorkspaceTests
