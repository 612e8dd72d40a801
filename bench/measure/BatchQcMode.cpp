// quillfen-measure --batch-qc [--batch-file F] [--reference ID] [--credit TEXT]
//                  [--cancel-after N] [--aac] [--dump WxH DIR] [--pdf OUT] [PATH...]
// Builds the Batch QC workspace as the application does, but with no editor, no window and
// no playback engine (its callbacks stay empty), over the batch file F (restored when it
// exists; without F nothing is stored). Sets the credit and the delivery reference through
// their controls; with paths, adds them as a drop would and runs the message loop until the
// scan ends (--cancel-after N presses "Cancel scan" once N entries went through the
// scanner). Then saves the batch and prints one JSON line per entry (the batch file's track
// keys, "mainFinding" and "trackText") and a last line with "overview", "overviewReport"
// and "status" (and "pdf", the export's status text, with --pdf). --aac then runs the AAC
// check on each track that offers it (WAV, AIFF or FLAC with wave data), one after another,
// as its button would, and adds "aacDecodedRate", "aacDecodedSeconds" and "aacMarkers"
// ([seconds, label] pairs; 0, 0 and none when the check was not accepted) to each line. --dump WxH DIR sizes the
// workspace, shows the overview and then each entry through the track selector, writes
// each face to DIR/face-N.png and prints one line per face with its controls.
#include "BatchQcMode.h"

#include "batch/BatchQcDeliveryReference.h"
#include "batch/BatchQcFile.h"
#include "batch/BatchQcReport.h"
#include "batch/BatchQcWorkspace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    struct BatchQcOptions
    {
        juce::File batchFile;
        int reference = 0;
        bool hasCredit = false;
        juce::String credit;
        int cancelAfter = -1;
        bool aac = false;
        int dumpWidth = 0, dumpHeight = 0;
        juce::File dumpFolder;
        juce::File pdf;
        juce::StringArray paths;
        juce::String error;
    };

    juce::File fromWorkingFolder (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool isCount (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    BatchQcOptions parseBatchQcArguments (int argc, char** argv)
    {
        BatchQcOptions o;
        const auto needs = [&] (int i, const juce::String& option)
        {
            if (i + 1 < argc)
                return true;
            o.error = option + " needs a value";
            return false;
        };

        for (int i = 1; i < argc && o.error.isEmpty(); ++i)
        {
            const juce::String arg (argv[i]);
            if (arg == "--batch-qc")
                continue;
            if (arg == "--batch-file" && needs (i, arg))
                o.batchFile = fromWorkingFolder (argv[++i]);
            else if (arg == "--reference" && needs (i, arg))
            {
                const juce::String id (argv[++i]);
                o.reference = id.getIntValue();
                if (! isCount (id) || o.reference < 1 || o.reference > BatchQcDeliveryReference::rowCount)
                    o.error = "--reference needs an id from 1 to " + juce::String (BatchQcDeliveryReference::rowCount);
            }
            else if (arg == "--credit" && needs (i, arg))
            {
                o.hasCredit = true;
                o.credit = juce::String::fromUTF8 (argv[++i]);
            }
            else if (arg == "--cancel-after" && needs (i, arg))
            {
                const juce::String count (argv[++i]);
                o.cancelAfter = count.getIntValue();
                if (! isCount (count))
                    o.error = "--cancel-after needs a count";
            }
            else if (arg == "--aac")
                o.aac = true;
            else if (arg == "--dump" && i + 2 < argc)
            {
                const juce::String size (argv[++i]);
                o.dumpWidth = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
                o.dumpHeight = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
                o.dumpFolder = fromWorkingFolder (argv[++i]);
                if (o.dumpWidth < 1 || o.dumpHeight < 1)
                    o.error = "--dump needs a size WxH and a folder";
            }
            else if (arg == "--dump")
                o.error = "--dump needs a size WxH and a folder";
            else if (arg == "--pdf" && needs (i, arg))
                o.pdf = fromWorkingFolder (argv[++i]);
            else if (arg.startsWith ("--"))
            {
                if (o.error.isEmpty())
                    o.error = "unknown option " + arg + " for --batch-qc";
            }
            else
                o.paths.add (fromWorkingFolder (arg).getFullPathName());
        }
        return o;
    }

    /** Entries that went through the scanner: judged, or a scan error. */
    int finishedScans (const BatchQcWorkspace& workspace)
    {
        int finished = 0;
        for (const auto& entry : workspace.entries)
            if (! juce::StringArray { "QUEUED", "SCANNING", "SKIPPED", "CANCELLED" }.contains (entry.verdict))
                ++finished;
        return finished;
    }

    /** What an accepted AAC check of one entry measured. */
    struct AacOutcome
    {
        double decodedRate = 0.0;
        double decodedSeconds = 0.0;
        juce::Array<juce::var> markers;
    };

    /** Runs the AAC check on every entry that offers it, one at a time, through the track
        selector and the check button; one outcome per entry. */
    std::vector<AacOutcome> runAacChecks (BatchQcWorkspace& w)
    {
        std::vector<AacOutcome> outcomes (w.entries.size());
        auto* messages = juce::MessageManager::getInstance();
        for (int i = 0; i < (int) w.entries.size(); ++i)
        {
            w.trackSelector.setSelectedId (i + 2, juce::sendNotificationSync);
            if (! w.aacCheckButton.isVisible())
                continue;
            w.aacCheckButton.onClick();
            while (w.isTimerRunning (BatchQcWorkspace::aacTimer))
                messages->runDispatchLoopUntil (10);
            if (! w.aacReady || w.aacPreview == nullptr || w.aacPreview->session == nullptr)
                continue;

            auto& outcome = outcomes[(size_t) i];
            outcome.decodedRate = w.aacPreview->session->analysis.result.sampleRate;
            outcome.decodedSeconds = w.aacPreview->session->analysis.result.seconds;
            for (const auto& marker : w.aacMarkers)
                outcome.markers.add (juce::Array<juce::var> { marker.seconds, marker.label });
        }
        w.clearAacPreview();
        w.trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::sendNotificationSync);
        return outcomes;
    }

    void printLine (const juce::var& json)
    {
        std::cout << juce::JSON::toString (json, true).toStdString() << std::endl;
    }

    /** The controls a face is made of, with the names they are known by. */
    std::vector<std::pair<juce::String, juce::Component*>> namedControls (BatchQcWorkspace& w)
    {
        return {
            { "aacCheckButton", &w.aacCheckButton },     { "aacSourceBar", &w.aacSourceBar },
            { "trackSelector", &w.trackSelector },       { "findingSelector", &w.findingSelector },
            { "referenceSelector", &w.referenceSelector }, { "guidelinesButton", &w.guidelinesButton },
            { "backButton", &w.backButton },             { "addToSlotButton", &w.addToSlotButton },
            { "timeline", &w.timeline },                 { "playButton", &w.playButton },
            { "timeLabel", &w.timeLabel },               { "reportEditor", &w.reportEditor },
            { "creditEditor", &w.creditEditor },         { "cancelScanButton", &w.cancelScanButton },
            { "savePdfButton", &w.savePdfButton },       { "chooseFolderButton", &w.chooseFolderButton },
            { "clearBatchButton", &w.clearBatchButton }, { "statusLabel", &w.statusLabel },
            { "creditLabel", &w.creditLabel },           { "listHeading", &w.listHeading },
            { "listHint", &w.listHint },                 { "trackTitle", &w.trackTitle },
            { "trackSummary", &w.trackSummary },         { "findingList", &w.findingList },
            { "verdictBadge", &w.verdictBadge },
        };
    }

    juce::String shownText (juce::Component& control, const BatchQcWorkspace& w)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&control))
            return button->getButtonText();
        if (auto* label = dynamic_cast<juce::Label*> (&control))
            return label->getText();
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
            return combo->getText();
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&control))
            return editor->getText();
        if (&control == &w.verdictBadge)
            return w.verdictBadge.text;
        return {};
    }

    /** Writes the face as DIR/face-N.png and prints its line; false when the PNG could not be
        written. */
    bool dumpFace (BatchQcWorkspace& workspace, const juce::String& face, int index, const juce::File& folder)
    {
        const auto png = folder.getChildFile ("face-" + juce::String (index) + ".png");
        const auto image = workspace.createComponentSnapshot (workspace.getLocalBounds(), false, 1.0f);
        png.deleteFile();
        bool written = false;
        if (auto stream = png.createOutputStream())
            written = juce::PNGImageFormat().writeImageToStream (image, *stream);

        juce::Array<juce::var> controls;
        for (const auto& [name, control] : namedControls (workspace))
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("id", control->getComponentID().isNotEmpty() ? control->getComponentID() : name);
            const auto bounds = workspace.getLocalArea (control->getParentComponent(), control->getBounds());
            item->setProperty ("bounds", juce::Array<juce::var> { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
            item->setProperty ("visible", control->isVisible());
            item->setProperty ("enabled", control->isEnabled());
            item->setProperty ("text", shownText (*control, workspace));
            controls.add (juce::var (item));
        }

        auto* line = new juce::DynamicObject();
        line->setProperty ("face", face);
        line->setProperty ("png", png.getFullPathName());
        line->setProperty ("controls", controls);
        printLine (juce::var (line));
        return written;
    }
}

bool wantsBatchQcMode (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--batch-qc")
            return true;
    return false;
}

int runBatchQcMode (int argc, char** argv)
{
    const auto options = parseBatchQcArguments (argc, argv);
    if (options.error.isNotEmpty())
    {
        std::cerr << options.error << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, options.batchFile);
    auto& w = *workspace;
    auto* messages = juce::MessageManager::getInstance();
    // The workspace's files are read and written on its writer thread; its poll runs on the
    // message loop, which the tool turns until there is nothing left to wait for.
    const auto settleFiles = [&w, messages]
    {
        while (w.isRestoring() || w.isWritingFiles())
            messages->runDispatchLoopUntil (10);
    };

    if (options.hasCredit)
        w.creditEditor.setText (options.credit, true);
    if (options.reference > 0)
        w.referenceSelector.setSelectedId (options.reference, juce::sendNotificationSync);

    if (options.paths.isEmpty())
    {
        settleFiles(); // the stored batch is the batch
    }
    else
    {
        w.addInputs (options.paths);
        while (w.isScanning())
        {
            if (options.cancelAfter >= 0 && finishedScans (w) >= options.cancelAfter)
                w.cancelScanButton.onClick();
            else
                messages->runDispatchLoopUntil (10);
        }
    }

    std::vector<AacOutcome> aac;
    if (options.aac)
        aac = runAacChecks (w);

    w.saveBatch();
    settleFiles();

    const auto tracks = BatchQcFile::toJson (w.entries, w.creditEditor.getText().trim())["tracks"];
    for (int i = 0; i < (int) w.entries.size(); ++i)
    {
        auto line = tracks[i];
        if (auto* object = line.getDynamicObject())
        {
            object->setProperty ("mainFinding", BatchQcWorkspace::mainFinding (w.entries[(size_t) i]));
            object->setProperty ("trackText", w.trackText (w.entries[(size_t) i], false));
            if (options.aac)
            {
                const auto& outcome = aac[(size_t) i];
                object->setProperty ("aacReport", w.entries[(size_t) i].aacReport);
                object->setProperty ("aacDecodedRate", outcome.decodedRate);
                object->setProperty ("aacDecodedSeconds", outcome.decodedSeconds);
                object->setProperty ("aacMarkers", outcome.markers);
            }
        }
        printLine (line);
    }

    int status = 0;
    auto* last = new juce::DynamicObject();
    last->setProperty ("overview", w.overview (false, false));
    last->setProperty ("overviewReport", w.overview (true, true));
    last->setProperty ("status", w.statusLabel.getText());
    if (options.pdf != juce::File())
    {
        const auto pdfStatus = BatchQcReport::write (options.pdf, BatchQcReport::snapshot (w));
        last->setProperty ("pdf", pdfStatus);
        if (pdfStatus != BatchQcReport::savedText)
            status = 1;
    }
    printLine (juce::var (last));

    if (options.dumpWidth > 0)
    {
        if (! options.dumpFolder.createDirectory())
        {
            std::cerr << "cannot create " << options.dumpFolder.getFullPathName() << std::endl;
            return 1;
        }
        w.setSize (options.dumpWidth, options.dumpHeight);
        w.trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::sendNotificationSync);
        w.showSelection();
        if (! dumpFace (w, "overview", 0, options.dumpFolder))
            status = 1;
        for (int i = 0; i < (int) w.entries.size(); ++i)
        {
            w.trackSelector.setSelectedId (i + 2, juce::sendNotificationSync);
            if (! dumpFace (w, w.entries[(size_t) i].path.getFileName(), i + 1, options.dumpFolder))
                status = 1;
        }
    }

    workspace.reset();
    return status;
}
