#pragma once

#include "gui/kit/InstrumentModule.h"
#include "gui/kit/ModuleDistribution.h"
#include "gui/kit/Readout.h"

class QuillfenAudioProcessor;

/** The first panel of the module strip, "LOUDNESS": integrated, momentary and short-term
    loudness (BS.1770 / R128) with PLR, PMR and PSR beneath them, the loudness range, a notice
    when the live loudness store is full, and the short-term loudness distribution of the
    last ten minutes with its median.

    It reads the live analyzer or the current file session at its cursor, as the editor's
    tick chooses, and copies every value it shows; paintContent() draws only those copies. A
    reading with no value is stored as −144 (live) or −1000 (file) and shown as "–". Its R
    chip empties the live distribution only: integrated, LRA and PLR measure the whole
    session and restart with RESET SESSION. Message thread only. */
class LoudnessModule : public InstrumentModule
{
public:
    explicit LoudnessModule (QuillfenAudioProcessor&);
    ~LoudnessModule() override;

    void sampleLive() override;
    void sampleFile() override;
    /** Live: empties the live loudness histogram in place. File: nothing (only the base's
        reset age appears). */
    void onModuleReset() override;
    /** Empties the live loudness histogram in place, so that its next value is taken at
        once; the live integrated loudness, LRA and PLR are not touched. */
    void onLiveSessionReset() override;
    void paintContent (juce::Graphics&, juce::Rectangle<float> content) override;
    /** Each readout box, the LRA row and the chart repaint alone, when what they show changed. */
    bool repaintChangedContent() override;

    /** One readout in LUFS (its value, or "–") with its ratio row beneath it. */
    void drawTimescale (juce::Graphics&, juce::Rectangle<float> r, const juce::String& timescaleTitle, float valueLufs,
                        const juce::String& ratioLabel, float ratioDb, Readout::Weight) const;

    //==============================================================================
    /** Where the content's parts lie in a content rectangle. */
    struct Layout
    {
        juce::Rectangle<float> integrated, momentary, shortTerm, lra, notice, caption, chart;
        bool threeBoxes = false;       ///< SHORT-TERM is shown (a content of 300 px or more)
        bool hasDistribution = false;  ///< the caption and the chart are shown
    };
    static Layout layoutOf (juce::Rectangle<float> content);

    /** What one readout box shows below its caption: the value and the ratio texts. */
    struct TimescaleShown
    {
        juce::String value, ratio;
        bool operator== (const TimescaleShown&) const = default;
    };

    /** Everything paintContent() draws, by region. */
    struct Shown
    {
        TimescaleShown integrated, momentary, shortTerm;
        juce::String loudnessRange;
        bool windowComplete = false;
        ModuleDistribution::Picture chart;
    };
    Shown shown() const;

    //==============================================================================
    /** The texts the panel shows, built here once. */
    juce::String loudnessRangeText() const;      ///< "4.2 LU", "– LU"
    juce::String distributionCaption() const;    ///< "SHORT-TERM DISTRIBUTION · 10 MIN"
    juce::String medianText() const;             ///< "MED -18.2", empty without a median
    juce::String axisLowText() const;            ///< "-60"
    juce::String axisHighText() const;           ///< "0 LUFS"

    static constexpr const char* resetTip = "Clears the short-term distribution below. Integrated, LRA and PLR measure the whole session by definition and keep running -- restart those with RESET SESSION.";
    static constexpr const char* integratedTip = "Integrated loudness in LUFS over the whole session, and PLR, its distance below true peak. Both keep running through a module reset.";
    static constexpr const char* momentaryTip = "Momentary loudness over the last 400 ms, and PMR, its distance below the momentary true peak.";
    static constexpr const char* shortTermTip = "Short-term loudness over the last 3 seconds, and PSR, its distance below the short-term true peak.";
    static constexpr const char* loudnessRangeTip = "Loudness Range in LU: the spread between the quiet and loud parts of the session. It covers the whole session and keeps running through a module reset.";
    static constexpr const char* windowCompleteTip = "The live loudness store is full: it holds four hours of audio (144000 steps of 100 ms). Later blocks are no longer stored, so integrated, LRA, momentary and short-term stop following the audio. RESET SESSION begins a new measurement.";
    static constexpr const char* captionTip = "How often each short-term loudness occurred over the last 10 minutes. This is what the module's R clears.";
    static constexpr const char* chartTip = "How often each short-term loudness occurred, with MED marking the median. Cleared by this module's R.";
    static constexpr const char* windowCompleteText = "MEASUREMENT WINDOW COMPLETE";
    inline static const juce::Colour windowCompleteColour { 0xffe0a83d };

    /** What a file reading with no value stores. */
    static constexpr float noFileValue = -1000.0f;

    //==============================================================================
    QuillfenAudioProcessor& processor;
    float integratedLufs = -144.0f;
    float momentaryLufs = -144.0f;
    float shortTermLufs = -144.0f;
    float plrDb = -144.0f;
    float pmrDb = -144.0f;
    float psrDb = -144.0f;
    float loudnessRangeLu = 0.0f;
    bool windowComplete = false;
    /** The short-term loudness histogram's bins, range and median (medianLufs). */
    ModuleDistribution distribution;

private:
    struct LraShown
    {
        juce::String text;
        bool windowComplete = false;
        bool operator== (const LraShown&) const = default;
    };

    static juce::Rectangle<float> readoutArea (juce::Rectangle<float> box, Readout::Weight);
    static juce::Rectangle<float> ratioArea (juce::Rectangle<float> box, Readout::Weight);
    static juce::Rectangle<int> timescalePixels (juce::Rectangle<float> box, const TimescaleShown&, Readout::Weight);
    static juce::Rectangle<int> lraPixels (const Layout&);
    void drawCaptions (juce::Graphics&, const Layout&) const;
    void drawTimescaleValues (juce::Graphics&, juce::Rectangle<float> r, const juce::String& ratioLabel,
                              const TimescaleShown&, Readout::Weight) const;

    ShownRegion<TimescaleShown> integratedRegion, momentaryRegion, shortTermRegion;
    ShownRegion<LraShown> lraRegion;
    ShownRegion<ModuleDistribution::Picture> chartRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessModule)
};
