// quillfen-measure [--mode batch|full] [--repeat N] [--threads N] [--reference]
//                  [--instruction-set baseline|avx2|avx512] FILE...
// Runs the application's file analysis on each file (batch mode by default: the summary
// only; full mode also builds the stores) and prints one JSON object per file on its own
// line. Exits non-zero when any analysis did not end ready; its object then has "error".
// In batch mode it also prints what Batch QC makes of the file: its verdict, headline,
// track report, WAVE format tag and findings.
// --threads N lets the pass use N threads, its own included (1: everything on the pass's
// thread; default: the pass's own choice). --reference runs the reference pass (one thread,
// the engine's plain kernels), which gives the same figures. --instruction-set keeps the
// engine's kernels to that instance or narrower, as on a processor without the wider units.
// --batch-qc runs a headless Batch QC workspace instead (BatchQcMode.cpp has its options).
#include "BatchQcMode.h"
#include "batch/BatchQcWorkspace.h"
#include "engine/InstructionSet.h"
#include "processor/FileAnalysis.h"
#include "processor/ProgrammeWaveform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
    struct Options
    {
        int repeat = 1;
        int threads = 0;
        bool reference = false;
        FileAnalysis::Mode mode = FileAnalysis::Mode::batch;
        juce::StringArray files;
        juce::String error;
    };

    Options parseArguments (int argc, char** argv)
    {
        Options o;
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            if (arg == "--repeat" && i + 1 < argc)
                o.repeat = std::max (1, juce::String (argv[++i]).getIntValue());
            else if (arg == "--threads" && i + 1 < argc)
            {
                const juce::String count (argv[++i]);
                o.threads = count.getIntValue();
                if (! count.containsOnly ("0123456789") || o.threads < 1)
                    o.error = "--threads needs a count of at least 1";
            }
            else if (arg == "--reference")
                o.reference = true;
            else if (arg == "--instruction-set" && i + 1 < argc)
            {
                const juce::String name (argv[++i]);
                using kestovar::dsp::InstructionSet;
                if (name == "baseline")    kestovar::dsp::InstructionSets::limitTo (InstructionSet::baseline);
                else if (name == "avx2")   kestovar::dsp::InstructionSets::limitTo (InstructionSet::avx2);
                else if (name == "avx512") kestovar::dsp::InstructionSets::limitTo (InstructionSet::avx512);
                else o.error = "--instruction-set must be baseline, avx2 or avx512";
            }
            else if (arg == "--mode" && i + 1 < argc)
            {
                const juce::String mode (argv[++i]);
                if (mode == "batch")
                    o.mode = FileAnalysis::Mode::batch;
                else if (mode == "full")
                    o.mode = FileAnalysis::Mode::full;
                else
                    o.error = "unknown mode " + mode + " (batch or full)";
            }
            else if (arg.startsWith ("--"))
                o.error = "unknown option " + arg;
            else
                o.files.add (arg);
        }
        if (o.files.isEmpty() && o.error.isEmpty())
            o.error = "usage: quillfen-measure [--mode batch|full] [--repeat N] [--threads N] [--reference] "
                      "[--instruction-set baseline|avx2|avx512] FILE...";
        return o;
    }

    double linearToDb (double linear)
    {
        return linear > 0.0 ? std::max (20.0 * std::log10 (linear), -144.0) : -144.0;
    }

    juce::var finiteOrNull (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }

    const char* phaseName (FileAnalysis::AnalysisPhase phase)
    {
        switch (phase)
        {
            case FileAnalysis::AnalysisPhase::idle:      return "idle";
            case FileAnalysis::AnalysisPhase::analysing: return "analysing";
            case FileAnalysis::AnalysisPhase::ready:     return "ready";
            case FileAnalysis::AnalysisPhase::failed:    return "failed";
        }
        return "unknown";
    }

    /** The figures every earlier version printed, now taken from the analysis. */
    void addFigures (juce::DynamicObject& out, const FileAnalysis& analysis)
    {
        const auto& r = analysis.result;
        const auto& loudness = analysis.analyzer.loudness;

        // The overview columns hold every sample's extremes, so they give the sample peak.
        double samplePeak = 0.0;
        for (const auto& column : r.wave)
            samplePeak = std::max ({ samplePeak, (double) -column.min, (double) column.max });

        out.setProperty ("truePeakDbtp", r.delivery.truePeakDbtp);
        out.setProperty ("samplePeakDbfs", linearToDb (samplePeak));
        out.setProperty ("integratedLufs", r.integratedLufs);
        out.setProperty ("loudnessRangeLu", r.loudnessRange);

        double momentaryMax = -144.0, shortTermMax = -144.0;
        for (int i = 0; i < loudness.getBlockCount(); ++i)
            momentaryMax = std::max (momentaryMax, kestovar::dsp::energyToLufs (loudness.getBlockEnergy (i)));
        for (int i = 0; i < loudness.getShortTermCount(); ++i)
            shortTermMax = std::max (shortTermMax, kestovar::dsp::energyToLufs (loudness.getShortTermEnergy (i)));
        out.setProperty ("momentaryMaxLufs", loudness.getBlockCount() > 0 ? momentaryMax : -144.0);
        out.setProperty ("shortTermMaxLufs", loudness.getShortTermCount() > 0 ? shortTermMax : -144.0);

        out.setProperty ("crestFactorDb", r.crestDb);
        out.setProperty ("correlation", r.correlation);
        out.setProperty ("dcMeanLeft", r.dcOffsetLeft);
        out.setProperty ("dcMeanRight", r.dcOffsetRight);

        out.setProperty ("clipFrames", (juce::int64) r.delivery.clipFrames);
        out.setProperty ("clipEvents", (juce::int64) r.delivery.clipEvents);
        out.setProperty ("overEvents", (juce::int64) r.delivery.truePeakOverEvents);
        out.setProperty ("sustainedDc", r.delivery.sustainedDc);
        out.setProperty ("truePeakSeconds", r.delivery.truePeakDbtp > -144.0f ? r.delivery.truePeakSeconds : 0.0);
    }

    /** "thirdOctaveDb": the programme level of each band of the left/right mean in dB, null
        for a band without a filter at this rate or without a value (every band in batch
        mode, which builds no third-octave analysis). */
    void addThirdOctave (juce::DynamicObject& out, const ThirdOctaveSnapshot& programme)
    {
        juce::Array<juce::var> levels;
        for (int k = 0; k < ThirdOctaveSnapshot::bandCount; ++k)
        {
            const double meanPower = programme.programme[ThirdOctaveStereoTracker::lr][(size_t) k] / (double) programme.samplesProcessed;
            const double level = 10.0 * std::log10 (meanPower);
            levels.add (programme.programmeStatus == ThirdOctaveSnapshot::valid && std::isfinite (level) ? juce::var (level) : juce::var());
        }
        out.setProperty ("thirdOctaveDb", levels);
    }

    /** The session's mono fold-down consequence: the worst window's r (null when no window
        qualified), the regions found and the worst loss beyond the uncorrelated case (0
        when none; null when infinite, fully anti-phase, which JSON cannot hold). */
    void addMonoFoldFigures (juce::DynamicObject& out, const MonoFoldConsequence& monoFold)
    {
        const double r = monoFold.worstFoldCoefficient();
        const double lossDb = monoFold.hasWorst ? MonoFoldConsequence::excessLossDb (r) : 0.0;
        out.setProperty ("monoFoldWorstCorrelation", monoFold.hasWorst ? juce::var (r) : juce::var());
        out.setProperty ("monoFoldRegions", (juce::int64) monoFold.regionsOpened);
        out.setProperty ("monoFoldWorstLossDb", std::isfinite (lossDb) ? juce::var (lossDb) : juce::var());
    }

    /** The summary's own figures and, in full mode, the sizes of the stores. */
    void addResultFigures (juce::DynamicObject& out, const FileAnalysis& analysis, bool full)
    {
        const auto& r = analysis.result;
        out.setProperty ("analysisId", (juce::int64) r.analysisId);
        out.setProperty ("formatName", r.formatName);
        out.setProperty ("numChannels", r.numChannels);
        out.setProperty ("bitsPerSample", r.bitsPerSample);
        out.setProperty ("plrDb", r.plrDb);
        out.setProperty ("psrDb", r.psrDb);
        out.setProperty ("width", r.width);
        out.setProperty ("balance", r.balance);
        out.setProperty ("crestRangeDb", juce::Array<juce::var> { finiteOrNull (r.crestRange[0]), finiteOrNull (r.crestRange[1]) });
        out.setProperty ("eventCount", r.eventCount);
        out.setProperty ("totalEvents", (juce::int64) r.eventSnapshot.totalEvents);
        out.setProperty ("gapCandidates", (juce::int64) r.gaps.candidateCount);
        juce::Array<juce::var> gaps;
        for (int i = 0; i < (int) r.gaps.storedCount; ++i)
        {
            const auto& gap = r.gaps.candidates[(size_t) i];
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("startSeconds", (double) gap.startFrame / r.sampleRate);
            entry->setProperty ("milliseconds", 1000.0 * (double) gap.lengthFrames / r.sampleRate);
            entry->setProperty ("channelMask", gap.channelMask);
            gaps.add (juce::var (entry));
        }
        out.setProperty ("gaps", gaps);
        out.setProperty ("waveColumns", (int) r.wave.size());
        out.setProperty ("monoFoldWindows", (juce::int64) r.monoFold.windowsSeen);
        out.setProperty ("monoFoldDroppedWindows", (juce::int64) r.monoFold.droppedWindows);
        out.setProperty ("scanMilliseconds", r.scanMilliseconds);
        out.setProperty ("scanSpeed", r.scanSpeed);

        if (full)
        {
            out.setProperty ("spectrogramRows", (juce::int64) analysis.spectrogram.rowCount.load());
            out.setProperty ("historyValues", (juce::int64) analysis.history.sampleCount.load());
            out.setProperty ("cursorFrames", (juce::int64) analysis.cursorCache.frames.size());
            const auto& moments = r.thirdOctaveMoments;
            out.setProperty ("moments", moments != nullptr ? (juce::int64) moments->momentCount : (juce::int64) 0);
            out.setProperty ("momentState", moments != nullptr ? juce::var ((int) moments->state) : juce::var());
        }
    }

    /** What Batch QC makes of the result: the track's verdict, headline, report, WAVE format
        tag and findings ([[seconds, label], ...], in time order). */
    void addBatchVerdict (juce::DynamicObject& out, const juce::File& file, const FileAnalysisResult& r)
    {
        BatchQcWorkspace::Entry entry;
        entry.path = file;
        BatchQcWorkspace::summarise (entry, r);
        BatchQcWorkspace::sortMarkers (entry);

        out.setProperty ("verdict", entry.verdict);
        out.setProperty ("mainFinding", BatchQcWorkspace::mainFinding (entry));
        out.setProperty ("report", entry.report);
        out.setProperty ("waveCode", entry.waveCode);
        juce::Array<juce::var> markers;
        for (const auto& marker : entry.markers)
            markers.add (juce::Array<juce::var> { marker.seconds, marker.label });
        out.setProperty ("markers", markers);
    }

    /** Analyses one file (`repeat` times, keeping the fastest); returns the JSON object, with
        "error" set when the analysis did not end ready. */
    juce::var measureFile (const juce::String& path, const Options& options)
    {
        const auto mode = options.mode;
        const int repeat = options.repeat;
        auto* out = new juce::DynamicObject();
        juce::var json (out);
        out->setProperty ("file", path);
        const bool full = mode == FileAnalysis::Mode::full;
        out->setProperty ("mode", full ? "full" : "batch");

        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        auto waveform = std::make_unique<ProgrammeWaveform>();
        FileAnalysis analysis (*waveform);
        analysis.setThreadCount (options.threads);
        analysis.setReferencePass (options.reference);
        double bestSpeed = 0.0;

        for (int run = 0; run < repeat; ++run)
        {
            analysis.analyse (file, mode);
            analysis.waitForThreadToExit (-1);

            const auto word = analysis.publication();
            if (word.phase != FileAnalysis::AnalysisPhase::ready || ! analysis.result.hasResult)
            {
                out->setProperty ("phase", phaseName (word.phase));
                if (analysis.failingFrame.load() >= 0)
                    out->setProperty ("failingFrame", (juce::int64) analysis.failingFrame.load());
                const auto detail = analysis.failureDetail();
                out->setProperty ("error", ! file.existsAsFile() ? juce::String ("file not found")
                                         : detail.isNotEmpty() ? "could not analyze: " + detail
                                         : analysis.failingFrame.load() >= 0 ? "decoder failed in chunk starting at source frame " + juce::String (analysis.failingFrame.load())
                                         : juce::String ("could not analyze: unsupported, unreadable or incompletely measured audio file"));
                return json;
            }
            bestSpeed = std::max (bestSpeed, analysis.result.scanSpeed);
        }

        const auto& r = analysis.result;
        out->setProperty ("sampleRate", r.sampleRate);
        out->setProperty ("seconds", r.seconds);
        addFigures (*out, analysis);
        addThirdOctave (*out, r.programmeThirdOctave);
        addMonoFoldFigures (*out, r.monoFold);
        out->setProperty ("xRealtime", bestSpeed);
        addResultFigures (*out, analysis, full);
        if (! full)
            addBatchVerdict (*out, file, r);
        return json;
    }
}

int main (int argc, char** argv)
{
    if (wantsBatchQcMode (argc, argv))
        return runBatchQcMode (argc, argv);

    const auto options = parseArguments (argc, argv);
    if (options.error.isNotEmpty())
    {
        std::cerr << options.error << std::endl;
        return 2;
    }

    int status = 0;
    for (const auto& path : options.files)
    {
        const auto json = measureFile (path, options);
        if (json.hasProperty ("error"))
            status = 1;
        std::cout << juce::JSON::toString (json, true).toStdString() << std::endl;
    }
    return status;
}
