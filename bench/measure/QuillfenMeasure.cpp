// quillfen-measure [--repeat N] FILE...
// Reads each file at its own rate, measures it as a file analysis does, and prints one
// JSON object per file on its own line. Exits non-zero when any file could not be read.
#include "engine/KestovarAnalyzer.h"
#include "engine/ThirdOctaveSnapshot.h"
#include "engine/ThirdOctaveStereoTracker.h"
#include "engine/MonoFoldConsequence.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

namespace
{
    constexpr int analysisBlockFrames = 16384;

    struct Options
    {
        int repeat = 1;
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
            else if (arg.startsWith ("--"))
                o.error = "unknown option " + arg;
            else
                o.files.add (arg);
        }
        if (o.files.isEmpty() && o.error.isEmpty())
            o.error = "usage: quillfen-measure [--repeat N] FILE...";
        return o;
    }

    void configureAsFileAnalysis (KestovarAnalyzer& a)
    {
        a.truePeakEnabled = true;
        a.truePeakDirect = true;
        a.sustainedDcWindowSeconds = 2.0;
        a.dcEventsEnabled = true;
        a.dcEventStartLevel = 0.01f;
        a.dcEventContinueLevel = 0.008f;
        a.dcEventEndSeconds = 5.0;
        a.monoFoldEnabled = true;
        a.sessionMonoFoldEnabled = true;
        a.passMonoFoldEnabled = false;
    }

    double linearToDb (double linear)
    {
        return linear > 0.0 ? std::max (20.0 * std::log10 (linear), -144.0) : -144.0;
    }

    /** The file's largest sample and true peaks, followed block by block. */
    /** The file's largest sample magnitude, over every channel read. */
    struct PeakFollower
    {
        double samplePeak = 0.0;

        void addBlock (const juce::AudioBuffer<float>& block)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (ch), block.getNumSamples());
                const double largest = std::max (std::abs ((double) range.getStart()), std::abs ((double) range.getEnd()));
                if (std::isfinite (largest))
                    samplePeak = std::max (samplePeak, largest);
            }
        }
    };

    /** Adds the analyzer's end-of-file figures to `out`. */
    void addFigures (juce::DynamicObject& out, KestovarAnalyzer& a, const PeakFollower& peaks)
    {
        const auto window = a.sessionWindowIsValid() ? a.sessionWindow.snapshot (a.getSampleRate())
                                                     : KestovarAnalyzer::DeliverySnapshot {};
        out.setProperty ("truePeakDbtp", window.truePeakDbtp);
        out.setProperty ("samplePeakDbfs", linearToDb (peaks.samplePeak));
        out.setProperty ("integratedLufs", a.getIntegratedLufs());
        out.setProperty ("loudnessRangeLu", a.loudness.getLoudnessRangeDb());

        double momentaryMax = -144.0, shortTermMax = -144.0;
        for (int i = 0; i < a.loudness.getBlockCount(); ++i)
            momentaryMax = std::max (momentaryMax, kestovar::dsp::energyToLufs (a.loudness.getBlockEnergy (i)));
        for (int i = 0; i < a.loudness.getShortTermCount(); ++i)
            shortTermMax = std::max (shortTermMax, kestovar::dsp::energyToLufs (a.loudness.getShortTermEnergy (i)));
        out.setProperty ("momentaryMaxLufs", a.loudness.getBlockCount() > 0 ? momentaryMax : -144.0);
        out.setProperty ("shortTermMaxLufs", a.loudness.getShortTermCount() > 0 ? shortTermMax : -144.0);

        const bool metersValid = a.metersAreValid();
        out.setProperty ("crestFactorDb", metersValid ? a.crestFactorDb.load() : -144.0f);
        out.setProperty ("correlation", a.getCorrelation());
        out.setProperty ("dcMeanLeft", metersValid ? a.dcMeanL.load() : 0.0);
        out.setProperty ("dcMeanRight", metersValid ? a.dcMeanR.load() : 0.0);

        out.setProperty ("clipFrames", (juce::int64) window.clipFrames);
        out.setProperty ("clipEvents", (juce::int64) window.clipEvents);
        out.setProperty ("overEvents", (juce::int64) window.truePeakOverEvents);
        out.setProperty ("sustainedDc", window.sustainedDc);
        // A finite signal starts with the tracker's zero context: times count from the
        // file's first sample.
        const double contextSeconds = KestovarAnalyzer::TruePeakTracker::contextSamples / a.getSampleRate();
        out.setProperty ("truePeakSeconds", window.truePeakDbtp > -144.0f ? std::max (0.0, window.truePeakSeconds - contextSeconds) : 0.0);
    }

    /** Adds "thirdOctaveDb": the programme level of each band of the left/right mean in dB,
        null for a band without a filter at this rate or without a value. */
    void addThirdOctave (juce::DynamicObject& out, const ThirdOctaveStereoTracker& tracker)
    {
        const auto programme = ThirdOctaveSnapshot::capture (tracker, ThirdOctaveSnapshot::Scope::programme, 0, 0, 0);
        juce::Array<juce::var> levels;
        for (int k = 0; k < ThirdOctaveSnapshot::bandCount; ++k)
        {
            const double meanPower = programme.programme[ThirdOctaveStereoTracker::lr][(size_t) k] / (double) programme.samplesProcessed;
            const double level = 10.0 * std::log10 (meanPower);
            levels.add (programme.programmeStatus == ThirdOctaveSnapshot::valid && std::isfinite (level) ? juce::var (level) : juce::var());
        }
        out.setProperty ("thirdOctaveDb", levels);
    }

    /** Adds the session's mono fold-down consequence: the worst window's r (null when no
        window qualified), the number of regions found and the worst window's loss beyond
        the uncorrelated case (0 when none; null when it is infinite, fully anti-phase,
        which JSON cannot hold). */
    void addMonoFoldFigures (juce::DynamicObject& out, const MonoFoldConsequence& monoFold)
    {
        const double r = monoFold.worstFoldCoefficient();
        const double lossDb = monoFold.hasWorst ? MonoFoldConsequence::excessLossDb (r) : 0.0;
        out.setProperty ("monoFoldWorstCorrelation", monoFold.hasWorst ? juce::var (r) : juce::var());
        out.setProperty ("monoFoldRegions", (juce::int64) monoFold.regionsOpened);
        out.setProperty ("monoFoldWorstLossDb", std::isfinite (lossDb) ? juce::var (lossDb) : juce::var());
    }

    /** Measures one file; returns the JSON object, with "error" set when it failed. */
    juce::var measureFile (juce::AudioFormatManager& formats, const juce::String& path, int repeat)
    {
        auto* result = new juce::DynamicObject();
        juce::var json (result);
        result->setProperty ("file", path);

        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        double bestSeconds = 0.0;

        for (int run = 0; run < repeat; ++run)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
            if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels <= 0)
            {
                result->setProperty ("error", file.existsAsFile() ? "unsupported or unreadable audio file" : "file not found");
                return json;
            }

            const auto started = std::chrono::steady_clock::now();
            KestovarAnalyzer analyzer;
            configureAsFileAnalysis (analyzer);
            analyzer.prepare (reader->sampleRate, analysisBlockFrames);
            analyzer.consumePendingResetOnAudioThread();
            analyzer.finiteSignal = analyzer.truePeakTracker.pushZeroContext (0);
            auto thirdOctave = std::make_unique<ThirdOctaveStereoTracker>();
            thirdOctave->prepare (reader->sampleRate, analysisBlockFrames);

            // The session scope's windows are drained after every block, as file analysis
            // does, so the ring never overflows.
            MonoFoldConsequence monoFold;
            auto& monoFoldWindows = analyzer.sessionMonoFold;

            PeakFollower peaks;
            const int channels = (int) std::min (2u, reader->numChannels);
            juce::AudioBuffer<float> block (channels, analysisBlockFrames);
            for (juce::int64 position = 0; position < reader->lengthInSamples; position += analysisBlockFrames)
            {
                const int length = (int) std::min<juce::int64> (analysisBlockFrames, reader->lengthInSamples - position);
                block.setSize (channels, length, false, false, true);
                if (! reader->read (&block, 0, length, position, true, channels > 1))
                {
                    result->setProperty ("error", "read failed at frame " + juce::String (position));
                    return json;
                }
                analyzer.pushBlock (block);
                peaks.addBlock (block);
                monoFold.fillFromFile (monoFoldWindows, analyzer.monoFoldEnabled, reader->sampleRate);

                thirdOctave->processBlock (block.getReadPointer (0), block.getReadPointer (channels > 1 ? 1 : 0), length);
            }
            analyzer.endFiniteSignal();
            monoFold.finishFile (monoFoldWindows, analyzer.monoFoldEnabled, reader->sampleRate);
            thirdOctave->flush();
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
            if (run == 0 || seconds < bestSeconds)
                bestSeconds = seconds;

            if (run == repeat - 1)
            {
                const double audioSeconds = (double) reader->lengthInSamples / reader->sampleRate;
                result->setProperty ("sampleRate", reader->sampleRate);
                result->setProperty ("seconds", audioSeconds);
                addFigures (*result, analyzer, peaks);
                addThirdOctave (*result, *thirdOctave);
                addMonoFoldFigures (*result, monoFold);
                result->setProperty ("xRealtime", bestSeconds > 0.0 ? audioSeconds / bestSeconds : 0.0);
            }
        }
        return json;
    }
}

int main (int argc, char** argv)
{
    const auto options = parseArguments (argc, argv);
    if (options.error.isNotEmpty())
    {
        std::cerr << options.error << std::endl;
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new juce::MP3AudioFormat(), false);

    int status = 0;
    for (const auto& path : options.files)
    {
        const auto json = measureFile (formats, path, options.repeat);
        if (json.hasProperty ("error"))
            status = 1;
        std::cout << juce::JSON::toString (json, true).toStdString() << std::endl;
    }
    return status;
}
