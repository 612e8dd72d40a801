#pragma once

#include "gui/kit/InstrumentModule.h"
#include "gui/kit/MiniSlider.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

class QuillfenAudioProcessor;

/** The third panel of the module strip, "STEREO": a goniometer (a density image of the
    recent left/right sample pairs on mid/side axes) with its persistence slider, and a
    column of readouts: correlation with a bipolar bar and the worst-correlation marker,
    balance with a bipolar bar, width, and the DC offset of each channel.

    The tick samples the live analyzer or the current file session at its cursor; sampling
    touches only fixed arrays and the one image made by the constructor, so it allocates
    nothing. Correlation and balance are smoothed with a 400 ms time constant, the live width
    with 500 ms, on two clocks (live and file) that restart rather than smooth across a
    freeze, a source change, a reset or an interrupted audition. The live width shown is
    refreshed every 200 ms and the live DC every 500 ms, so that they can be read.

    Both densities (live and file) persist across source switches; the R chip clears the
    live one and the worst live correlation, a file session that is not ready clears the
    file one. Message thread only. */
class StereoModule : public InstrumentModule
{
public:
    explicit StereoModule (QuillfenAudioProcessor&);
    ~StereoModule() override;

    void sampleLive() override;
    void sampleFile() override;
    /** Forgets the smoothed live values and the trace and restarts both clocks; both
        densities stay and the image is rendered for the new source. */
    void onSourceChanged() override;
    /** Restarts both clocks: the first sample after a freeze change is not smoothed. */
    void onFreezeChanged() override;
    /** Live: clears the live density, its peak and the worst live correlation. A file shown:
        nothing. */
    void onModuleReset() override;
    /** Forgets the smoothed live values, restarts the live clock and clears as the live R
        does, whatever source is shown. */
    void onLiveSessionReset() override;
    void paintContent (juce::Graphics&, juce::Rectangle<float> content) override;
    /** The goniometer when its image changed, and each readout and bar alone. */
    bool repaintChangedContent() override;
    /** The persistence slider across the bottom rows, as wide as the goniometer above it. */
    void layoutContent (juce::Rectangle<int> content) override;
    int getRefreshDivider() const override { return 1; }

    /** A bar for `value` on −1..1 filled from the centre, with a centre tick and, when
        finite, a marker at `marker`. A value that is not finite draws no fill. */
    void drawBipolarBar (juce::Graphics&, juce::Rectangle<float> area, float value, float marker, juce::Colour colour) const;

    /** Renders the shown source's density into `densityImage`, normalised by the density's
        decaying peak; `densityImageGeneration` counts the renders that changed a pixel. */
    void renderDensityImage();
    /** Density `index` was changed outside the ticks' own accumulation: the next tick
        decays and adds again, and the image is rendered again. */
    void densityChanged (int index) noexcept;

    //==============================================================================
    /** Where the goniometer and the readout column's rows lie in a content rectangle. */
    struct Layout
    {
        juce::Rectangle<float> square, inner;   ///< the goniometer and its image's square
        juce::Rectangle<float> correlationRow, correlationBar, balanceRow, balanceBar, widthRow, dcRow;
    };
    static Layout layoutOf (juce::Rectangle<float> content);

    /** A text and its colour. */
    struct TintedText
    {
        juce::String text;
        juce::uint32 argb = 0;
        bool operator== (const TintedText&) const = default;
    };

    /** What a bipolar bar draws: its value's and marker's positions and its colour. */
    struct BarShown
    {
        std::uint32_t valueBits = 0, markerBits = 0;
        juce::uint32 argb = 0;
        bool operator== (const BarShown&) const = default;
    };

    /** Everything paintContent() draws, by region. */
    struct Shown
    {
        std::uint64_t densityGeneration = 0;
        TintedText correlation;
        BarShown correlationBar;
        juce::String balance;
        std::uint32_t balanceBarBits = 0;
        juce::String width;
        TintedText dc;
    };
    Shown shown() const;

    //==============================================================================
    /** What the readout column shows: the file's values only while they still belong to
        the current session (see fileValuesAreValid), the live ones as smoothed. */
    struct ShownValues
    {
        float correlation, worstCorrelation, balance, width, dcL, dcR;
    };
    ShownValues shownValues() const;

    /** True when a file is shown and the current session, its analysis id and its readiness
        are still those the last sampleFile() saw. */
    bool fileValuesAreValid() const;

    /** The texts of the readout column, from shownValues(). */
    juce::String correlationText() const;
    juce::String balanceText() const;
    juce::String widthText() const;
    juce::String dcText() const;

    /** The value texts: correlation with two decimals; balance "CENTER" or "R 12%" / "L 12%";
        width "37%"; DC "-42.0 / -60.0 dBFS". A value that is not finite shows "–" (balance
        "CENTER"); a DC below 1e-7 shows "-∞". */
    static juce::String correlationText (float value);
    static juce::String balanceText (float value);
    static juce::String widthText (float value);
    static juce::String dcText (float left, float right);

    /** The colours of the correlation readout and bar (from the unsmoothed correlation) and
        of the DC row (from the larger unsmoothed offset). */
    juce::Colour correlationColour() const;
    juce::Colour dcColour() const;
    static juce::Colour correlationColour (float value);
    static juce::Colour dcColour (float left, float right);

    /** The goniometer square and the readout column of a content rectangle. */
    static juce::Rectangle<float> goniometerBounds (juce::Rectangle<float> content);
    static juce::Rectangle<float> readoutColumnBounds (juce::Rectangle<float> content);

    //==============================================================================
    static constexpr int traceCapacity = 8192;
    static constexpr int densitySide = 128;
    static constexpr int densityCells = densitySide * densitySide;
    static constexpr int liveDensity = 0;
    static constexpr int fileDensity = 1;

    static constexpr double correlationTimeConstantMs = 400.0;
    static constexpr double balanceTimeConstantMs = 400.0;
    static constexpr double widthTimeConstantMs = 500.0;
    static constexpr double widthRefreshMs = 200.0;
    static constexpr double dcRefreshMs = 500.0;
    /** A persistence of 1 keeps this share of the density per tick. */
    static constexpr float maximumPersistence = 0.985f;
    /** The normaliser falls by this factor per render. */
    static constexpr float densityPeakDecay = 0.92f;

    static constexpr const char* resetTip = "Clears the goniometer trace and the worst-correlation hold; correlation, balance, width and DC are current readings and repopulate at once. Delivery's own worst-correlation evidence is not cleared.";
    static constexpr const char* persistenceTip = "How long the goniometer trace lingers, from one frame to about two seconds. Double-click to reset the trace persistence.";
    static constexpr const char* goniometerTip = "Goniometer: the stereo image as a Lissajous trace, with M marking mono. Cleared by this module's R.";
    static constexpr const char* correlationTip = "Phase correlation from +1 (identical channels) to -1 (opposite). A current reading, so a module reset does not blank it.";
    static constexpr const char* fileCorrelationBarTip = "Correlation now, with the marker at the file's worst value.";
    static constexpr const char* liveCorrelationBarTip = "Correlation now, with the marker at the worst value since this module was last reset.";
    static constexpr const char* balanceTip = "Which side the level leans to, as a percentage; CENTER means the two channels are within half a percent.";
    static constexpr const char* widthTip = "How much of the signal is Side rather than Mid, as a percentage. 0% is mono.";
    static constexpr const char* dcTip = "DC offset per channel in dBFS -- a continuously current reading, colored at the same review and attention boundaries DELIVERY scores by. DELIVERY's own check is different: it only counts an offset that sustains for about two seconds, so the two readings can legitimately differ, especially under sustained bass this one cannot tell from a real bias.";

    static constexpr float defaultPersistence = 0.45f;

    //==============================================================================
    static constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

    QuillfenAudioProcessor& processor;
    MiniSlider persistenceSlider;
    float liveCorrelation = noValue;
    float liveBalance = noValue;
    double liveClockMs = -1.0;
    float liveWidth = noValue;
    float shownWidth = noValue;
    float shownDcL = noValue, shownDcR = noValue;
    double widthRefreshAtMs = 0.0;
    double dcRefreshAtMs = 0.0;
    float fileCorrelation = noValue;
    float fileBalance = noValue;
    double fileClockMs = -1.0;
    std::uint64_t auditionSerialSeen = 0;
    int sampledSession = -1;
    std::uint64_t sampledAnalysisId = 0;
    bool sampledReady = false;
    float correlation = noValue;
    float worstLiveCorrelation = noValue;
    float worstFileCorrelation = noValue;
    float width = 0.0f;
    float balance = 0.0f;
    float dcL = 0.0f, dcR = 0.0f;
    std::array<float, traceCapacity> traceL {}, traceR {};
    int traceCount = 0;
    /** Row-major (row × densitySide + column); [liveDensity] and [fileDensity]. */
    std::array<std::array<float, densityCells>, 2> density {};
    std::array<float, 2> densityPeak {};
    juce::Image densityImage;
    /** Renders of `densityImage` that changed at least one pixel. */
    std::uint64_t densityImageGeneration = 0;

    /** What one density was last fed. When those points and that persistence left it
        unchanged, the same again leave it unchanged: at rest (a constant trace, or none)
        the density settles and nothing is decayed, added or rendered any more. */
    struct Feed
    {
        bool leftUnchanged = false;
        float keep = 0.0f;
        int count = 0;
        std::array<float, traceCapacity> traceL {}, traceR {};
    };
    std::array<Feed, 2> lastFeed {};
    std::array<float, densityCells> cellsBefore {}; ///< accumulate()'s copy of the cells it changes
    /** A density changed since `densityImage` last showed it. */
    std::array<bool, 2> densityChangedSinceRender { true, true };
    int renderedDensity = -1;      ///< the density `densityImage` shows, −1 before the first render
    float renderedHighest = -1.0f; ///< its highest cell at that render

    /** The clock of smoothing and refresh times in milliseconds; the high-resolution
        counter unless a test steps time itself. */
    std::function<double()> nowMs;

private:
    /** A bar's position for `value` as its bit pattern, or NaN's when it draws none. */
    static std::uint32_t barPositionBits (float value) noexcept;
    static juce::Rectangle<int> correlationPixels (const Layout&, const juce::String& text);
    void paintGoniometer (juce::Graphics&, const Layout&) const;

    ShownRegion<std::uint64_t> goniometerRegion;
    ShownRegion<TintedText> correlationRegion, dcRegion;
    ShownRegion<BarShown> correlationBarRegion;
    ShownRegion<juce::String> balanceRegion, widthRegion;
    ShownRegion<std::uint32_t> balanceBarRegion;

    int shownDensity() const noexcept { return sourceIsFile ? fileDensity : liveDensity; }
    /** The R chip's work on the live side: density, its peak and the worst correlation. */
    void clearLiveTrace();
    /** Live values that are not measured now: NaN smoothed and shown values, clock restarted. */
    void forgetLiveValues() noexcept;
    /** Decays density `index` by the slider's persistence and adds the first `count` trace
        pairs to it. */
    void accumulate (int index, int count) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoModule)
};
