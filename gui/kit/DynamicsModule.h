#pragma once

#include "gui/kit/InstrumentModule.h"
#include "gui/kit/ModuleDistribution.h"

#include <array>
#include <limits>

class QuillfenAudioProcessor;

/** The second panel of the module strip, "DYNAMICS": the current crest factor, the lowest
    and highest crest factor (CREST RANGE), the true peak of the last 3 seconds (TP 3s) and,
    when there is room, the crest-factor distribution of the last ten minutes with its median.

    It reads the live analyzer or the current file session at its cursor, as the editor's
    tick chooses, and copies every value it shows; paintContent() draws only those copies. A
    reading with no value is stored as −144 (live) or −1000 (file), a range end with none as
    NaN; all show as "–". Its R chip empties the live CREST RANGE and the live distribution;
    CREST FACTOR and TP 3s are current readings and stay. Message thread only. */
class DynamicsModule : public InstrumentModule
{
public:
    explicit DynamicsModule (QuillfenAudioProcessor&);
    ~DynamicsModule() override;

    void sampleLive() override;
    void sampleFile() override;
    /** Live: as onLiveSessionReset(). File: nothing (only the base's reset age appears). */
    void onModuleReset() override;
    /** Empties the live CREST RANGE and the live crest histogram (in place, so that its next
        value is taken at once). */
    void onLiveSessionReset() override;
    void paintContent (juce::Graphics&, juce::Rectangle<float> content) override;
    /** Each readout and the chart repaint alone, when what they show changed. */
    bool repaintChangedContent() override;

    //==============================================================================
    /** The range shown: the file's while a file is shown, else the live one. */
    const std::array<float, 2>& shownCrestRange() const noexcept { return sourceIsFile ? fileCrestRange : liveCrestRange; }

    /** Where the rows lie in a content rectangle. */
    struct Layout
    {
        juce::Rectangle<float> crestFactor, crestRange, truePeak, caption, chart;
        bool hasDistribution = false;
    };
    static Layout layoutOf (juce::Rectangle<float> content);

    /** Everything paintContent() draws, by region. */
    struct Shown
    {
        juce::String crestFactor, crestRange, truePeak3s;
        ModuleDistribution::Picture chart;
    };
    Shown shown() const;

    /** The texts the panel shows, built here once. */
    juce::String crestRangeText() const;        ///< "2.9 / 14.1", "– / –"
    juce::String distributionCaption() const;   ///< "DISTRIBUTION · 10 MIN"
    juce::String axisLowText() const;           ///< "0"
    juce::String axisHighText() const;          ///< "30 dB"

    static constexpr const char* resetTip = "Clears CREST RANGE and the distribution below it; CREST FACTOR and TP 3s are current readings and repopulate at once. Loudness, levels and Delivery are untouched.";
    static constexpr const char* crestFactorTip = "Crest factor in dB: how far the peaks sit above the average level right now. A current reading, so a module reset does not blank it.";
    static constexpr const char* fileCrestRangeTip = "The lowest and highest crest factor across the whole file.";
    static constexpr const char* liveCrestRangeTip = "The lowest and highest crest factor seen since this module was last reset. Cleared by this module's R.";
    static constexpr const char* truePeakTip = "True peak over the last 3 seconds, in dBTP. A rolling window, so it follows the audio rather than holding.";
    static constexpr const char* captionTip = "How often each crest factor occurred over the last 10 minutes. Cleared by this module's R.";
    static constexpr const char* chartTip = "How often each crest factor occurred, in dB. Cleared by this module's R.";

    /** What a file reading with no value stores. */
    static constexpr float noFileValue = -1000.0f;
    /** The distribution shows only from this content width and with this height below TP 3s. */
    static constexpr float distributionMinimumWidth = 190.0f;
    static constexpr float distributionMinimumHeight = 44.0f;

    //==============================================================================
    QuillfenAudioProcessor& processor;
    float crestDb = -144.0f;
    float truePeak3sDb = -144.0f;
    std::array<float, 2> liveCrestRange { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    std::array<float, 2> fileCrestRange { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    /** The crest-factor histogram's bins, range and median (medianDb). */
    ModuleDistribution distribution;

private:
    static juce::Rectangle<int> crestFactorPixels (const Layout&, const Shown&);

    ShownRegion<juce::String> crestFactorRegion, crestRangeRegion, truePeakRegion;
    ShownRegion<ModuleDistribution::Picture> chartRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsModule)
};
