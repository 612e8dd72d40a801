#pragma once

#include "batch/BatchQcWorkspace.h"
#include "processor/FileAnalysisResult.h"
#include "processor/SafeTextFile.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The Batch QC PDF report: the whole batch as one document for the client, with overview
    pages, then each listed track's pages in batch order, a small waveform chart with the
    track's findings on the first page of every track with wave data, and on every page a
    dark header band with the logo, the caption, the mastering credit and a running page
    number.

    The export works on a snapshot taken when "Save PDF..." is clicked, so that scanning may
    go on while the dialog is open, and the document is laid out and written on the
    workspace's writer thread (BatchQcWriter), so that the window stays responsive while it
    is. write() itself runs on whichever thread calls it and touches no component. */
struct BatchQcReport
{
    /** One page's chart, copied out of an entry when the export starts. */
    struct Chart
    {
        /** The entry's overview wave (at most 768 min/max columns). */
        std::vector<FileAnalysisResult::WavePeak> wave;
        /** The time of each of the entry's findings, in order. */
        std::vector<double> markerSeconds;
        /** The track's length. */
        double seconds = 0.0;

        static Chart of (const BatchQcWorkspace::Entry& entry);

        /** Only a track with wave data and a positive length gets a chart. */
        bool isDrawn() const noexcept { return seconds > 0.0 && ! wave.empty(); }
    };

    /** What one export writes: text 0 is the overview, text n + 1 the text of entry n; the
        charts run in step with the texts (chart 0, the overview's, is empty). */
    struct Snapshot
    {
        juce::StringArray texts;
        std::vector<Chart> charts;
        /** The mastering credit, trimmed; empty draws no credit line. */
        juce::String credit;
    };

    /** The workspace's batch as the report shows it, for its chosen delivery reference. */
    static Snapshot snapshot (const BatchQcWorkspace& workspace);

    static constexpr const char* savedText = "PDF saved.";
    static constexpr const char* failedText = "Could not save the PDF.";

    /** Writes the report to `chosen` with its extension replaced by ".pdf": the document
        goes to a temporary file beside the target, which replaces the target only when
        every text was placed on pages and every byte was written. The temporary file is
        removed in every case.

        Returns savedText, or failedText with the target as it was when there is no text, a
        text is empty or not valid UTF-8, a text cannot be placed on a page, the target is
        a folder or cannot be written, or the temporary file cannot be moved into place.
        `writeBytes` writes the document's bytes into the temporary file; tests pass one to
        simulate a short write or a full disk; empty writes them all. A writer on another
        thread passes `shouldStop`, asked before each page: once it answers true the document
        is given up as failed, with the target as it was. */
    static juce::String write (const juce::File& chosen, const Snapshot& snapshot,
                               const SafeTextFile::WriteBytes& writeBytes = {},
                               const std::function<bool()>& shouldStop = {});

    /** The end of the save dialog: hands the report of `snapshot` to the workspace's writer
        thread, which writes it to `chosen` as write() does, and says on the status line that
        it is being saved; the status line tells the outcome once the writer is done. */
    static void startWriting (BatchQcWorkspace& workspace, const juce::File& chosen, Snapshot snapshot);

    static constexpr const char* savingText = "Saving the PDF...";

    /** The click on "Save PDF...": unless a chooser is already open, takes the snapshot and
        opens the framework's save dialog; when it closes with a file, startWriting hands the
        report to the writer thread. A cancelled dialog shows nothing; a workspace deleted
        while the dialog is open is left alone. */
    static void chooseReport (BatchQcWorkspace& workspace);

    //==============================================================================
    // The page, in PDF points with the origin at the bottom left and y upwards.
    static constexpr double pageWidth = 612.0, pageHeight = 792.0;
    static inline const juce::Rectangle<double> headerBand { 0, 702, 612, 90 };
    static inline const juce::Rectangle<double> headerRule { 42, 701, 528, 1 };
    static inline const juce::Point<double> logoOrigin { 42, 734 };
    static constexpr double logoWidth = 128.0;
    static inline const juce::Point<double> captionBaseline { 248, 751 };
    static inline const juce::Point<double> creditBaseline { 248, 731 };
    static constexpr double creditWidth = 322.0;
    static inline const juce::Rectangle<double> textFrame { 42, 53, 528, 621 };
    static inline const juce::Rectangle<double> chartPageTextFrame { 42, 146, 528, 528 };
    static inline const juce::Rectangle<double> chartPanel { 48, 55, 516, 71 };
    static inline const juce::Point<double> pageNumberBaseline { 48, 26 };
    /** An overview row's shading: its left edge and width, and how far below the line's
        baseline it starts and how tall it is. */
    static constexpr double rowShadeX = 38.0, rowShadeWidth = 536.0, rowShadeBelowBaseline = 3.0, rowShadeHeight = 14.0;

    static constexpr double bodySize = 10.5, titleSize = 23.0;

    /** The report's own inks beside the palette's background, panel, text and warning. */
    /** The 1st, 3rd, 5th ... shaded overview row of a page; the others take the panel's. */
    static inline const juce::Colour firstRowShade { 0xff161616 };
    static inline const juce::Colour ruleColour { 0xff3a3a3a };
    static inline const juce::Colour captionColour { 0xff8a8a86 };
    static inline const juce::Colour reviewColour { 0xffe0a83d };
    static inline const juce::Colour emphasisColour { 0xffa8a8a4 };

    static inline const juce::String caption { "QUILLFEN   /   MASTERING QC" };
    static inline const juce::String pageNumberPrefix { "BATCH QC  /  " };
};
