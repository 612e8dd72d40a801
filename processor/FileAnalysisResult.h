#pragma once

#include "engine/KestovarAnalyzer.h"
#include "engine/MonoFoldConsequence.h"
#include "engine/ThirdOctaveMomentStore.h"
#include "engine/ThirdOctaveSnapshot.h"
#include "processor/DigitalGapScan.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The summary of one whole-file analysis. A pass fills it at the end of the file; it is
    trusted only while the analysis status reads ready for the same id and `hasResult` is
    set. Its default state is what analyse(), clear() and a failed pass leave. */
struct FileAnalysisResult
{
    static constexpr int eventCapacity = 256;

    /** One column of the overview wave; min ≤ 0 ≤ max. */
    struct WavePeak
    {
        float min = 0.0f;
        float max = 0.0f;
    };

    bool hasResult = false;
    std::uint64_t analysisId = 0;
    juce::String fileName;
    juce::String formatName;
    double sampleRate = 0.0;
    double seconds = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    float integratedLufs = -144.0f;
    float loudnessRange = 0.0f;
    float truePeakDbtp = -144.0f;
    float crestDb = 0.0f;
    float correlation = 1.0f;
    float width = 0.0f;
    float balance = 0.0f;
    float plrDb = 0.0f;
    float psrDb = 0.0f;
    float dcOffsetLeft = 0.0f, dcOffsetRight = 0.0f;
    std::array<float, 2> crestRange { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    KestovarAnalyzer::DeliverySnapshot delivery {};
    std::array<KestovarAnalyzer::DeliveryEvent, eventCapacity> events {};
    int eventCount = 0;
    DigitalGapScan gaps {};
    std::vector<WavePeak> wave;
    KestovarAnalyzer::DeliveryEventSnapshot eventSnapshot {};
    MonoFoldConsequence monoFold {};
    ThirdOctaveSnapshot programmeThirdOctave {};
    std::shared_ptr<const ThirdOctaveMomentStore> thirdOctaveMoments;
    double scanMilliseconds = 0.0;
    double scanSpeed = 0.0;
};
