#pragma once

#include "MeterModuleFixtures.h"
#include "gui/kit/StereoModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quillfen::test
{

/** A stereo module on the meter modules' processor, with a clock the test steps.

    Live: run() measures a signal in device blocks; setStereoSums() and setGoniometer() write
    the analyzer's published values directly between runs, for exact readings. File:
    makeReady() marks a slot analysed with the given cursor frames, and probe() posts a
    cursor-probe result, as the analysis and the probe thread would publish them; the
    processor's analyse() runs a real analysis. */
class StereoModuleTest : public ::testing::Test
{
public:
    using Processor = QuillfenAudioProcessor;
    using Frame = FileCursorCache::Frame;

    StereoModuleTest()
    {
        module = std::make_unique<StereoModule> (processor());
        module->nowMs = [this] { return clockMs; };
    }

    ~StereoModuleTest() override
    {
        // The probe result and the engine flags were set by hand: leave the engine stopped.
        processor().filePlaybackEngine.playing = false;
    }

    Processor& processor() { return live.processor; }
    KestovarAnalyzer& analyzer() { return processor().liveAnalyzer; }

    /** Measures `seconds` of a two-channel signal built from per-sample left and right. */
    template <typename Signal>
    void run (double seconds, Signal signal)
    {
        const int frames = (int) std::lround (seconds * 48000.0);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const auto [l, r] = signal (i);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }
        live.feed (buffer, false);
    }

    /** One second of a 1 kHz sine on each channel at the given amplitudes. */
    void runSine (float leftGain, float rightGain, double seconds = 1.0)
    {
        run (seconds, [=] (int i)
        {
            const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0);
            return std::pair { leftGain * s, rightGain * s };
        });
    }

    /** Measures a short silence, so that the live values are valid and settled. */
    void settle() { run (0.02, [] (int) { return std::pair { 0.0f, 0.0f }; }); }

    /** Writes the analyzer's stereo sums and DC means as the audio thread publishes them. */
    void setStereoSums (float ll, float rr, float lr, double dcLeft = 0.0, double dcRight = 0.0)
    {
        analyzer().stereoLL = ll;
        analyzer().stereoRR = rr;
        analyzer().stereoLR = lr;
        analyzer().dcMeanL = dcLeft;
        analyzer().dcMeanR = dcRight;
    }

    /** Sums of unit-energy channels with correlation c: LL = RR = 1, LR = c. */
    void setCorrelation (float c) { setStereoSums (1.0f, 1.0f, c); }

    /** Fills the whole goniometer ring with one pair. */
    void setGoniometer (float l, float r)
    {
        for (int i = 0; i < KestovarAnalyzer::goniometerSize; ++i)
        {
            analyzer().goniometerL[(size_t) i] = l;
            analyzer().goniometerR[(size_t) i] = r;
        }
    }

    /** One tick of the editor at the given time: live unless `file`. */
    void tickAt (double ms, bool file = false)
    {
        clockMs = ms;
        module->runTick (0.0, file);
    }

    /** Marks session `index` analysed under `id`, with these cursor frames. */
    FileSession& makeReady (int index, std::uint64_t id, std::vector<Frame> frames = {})
    {
        auto& session = *processor().fileSessionAt (index);
        session.analysis.cursorCache.frames = std::move (frames);
        session.analysis.result.hasResult = true;
        session.analysis.result.analysisId = id;
        session.analysis.status = (id << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready;
        return session;
    }

    /** Marks session `index` as analysing under `id` (not ready). */
    void makeAnalysing (int index, std::uint64_t id)
    {
        auto& session = *processor().fileSessionAt (index);
        session.analysis.result.hasResult = false;
        session.analysis.status = (id << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::analysing;
    }

    /** Publishes a cursor-probe result holding these sample pairs. */
    void probe (const std::vector<std::pair<float, float>>& points)
    {
        auto answer = std::make_shared<FileCursorProbe::Result>();
        answer->pointCount = (int) points.size();
        for (size_t i = 0; i < points.size(); ++i)
        {
            answer->pointsL[i] = points[i].first;
            answer->pointsR[i] = points[i].second;
        }
        const juce::SpinLock::ScopedLockType lock (processor().fileCursorProbe.resultLock);
        processor().fileCursorProbe.result = std::move (answer);
    }

    /** Audition playing a loaded file (or stopped). */
    void setAuditionPlaying (bool playing)
    {
        auto& engine = processor().filePlaybackEngine;
        engine.fileGeneration = 7;
        engine.acknowledgedFileGeneration = 7;
        engine.playing = playing;
    }

    float densityAt (int index, int row, int column) const
    {
        return module->density[(size_t) index][(size_t) (row * StereoModule::densitySide + column)];
    }

    float densitySum (int index) const
    {
        float sum = 0.0f;
        for (const float cell : module->density[(size_t) index])
            sum += cell;
        return sum;
    }

    MeterModuleProcessor live;
    std::unique_ptr<StereoModule> module;
    double clockMs = 1000.0;
};

} // namespace quillfen::test
