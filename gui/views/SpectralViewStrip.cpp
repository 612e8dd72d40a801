/*
 * Builds the controls of the view's strip, works out their widths for a full and a compact set of
 * captions, and turns clicks into settings. A handler writes its choice to the processor, updates
 * the view's flags or asks the audio thread for another source, and repaints. Changes of
 * foreground, source or spectrogram also raise presentationGeneration and refresh which controls
 * are enabled. buildStripControls has to fill the bars before applyLabelTier can swap their
 * captions. Settings shared with the audio thread go through atomics in liveSpectrum and the
 * spectrogram flag.
 */
#include "gui/views/SpectralView.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/ThirdOctaveDisplay.h"

#include <cmath>

namespace
{
    // Widget settings of the strip.
    constexpr float pillChipFontHeight = 10.0f;
    constexpr float speedChipFontHeight = 8.5f;
    constexpr float barFontHeight = 9.5f;

    // Widths: captions measured in the label style.
    constexpr float captionWidthFontHeight = 8.5f;
    constexpr float floorLabelFontHeight = 9.5f;
    // Added to the measured caption of a chip; the segment paddings below do the same for each
    // segment of a bar.
    constexpr int chipCaptionPadding = 16;
    constexpr int fullSegmentPadding = 8;
    constexpr int compactSegmentPadding = 6;
    // Lower limit for one segment after padding, so that one-letter captions such as "L" still
    // give a usable target.
    constexpr int minimumSegmentWidth = 16;
    constexpr int floorTrackAndValueWidth = 49;

    constexpr int spanDefaultSegment = 1;    // 30 s
    // Values of lineResponse. refreshLineSpeed shows anything other than these two as BALANCED,
    // and the menu stores 1 for that.
    constexpr int lineResponseFast = 0;
    constexpr int lineResponseSmooth = 2;

    /** The captions and tooltips of the strip that differ between the tiers. */
    struct TierTexts
    {
        juce::String thirdOctave, spectrogram;
        juce::StringArray colorModes, scopes;
        juce::String floor;
    };

    // Both sets are built on the first call and live until the program ends, so callers may keep
    // the reference.
    const TierTexts& tierTexts (SpectralView::LabelTier tier)
    {
        static const TierTexts full { "1/3 OCT", "SPECTROGRAM", { "KESTOVAR", "RAINBOW" }, { "MOMENT", "PROGRAM" }, "FLOOR" };
        static const TierTexts compact { "1/3", "SGRAM", { "KEST", "RBOW" }, { "MOM", "PROG" }, "FLR" };
        return tier == SpectralView::LabelTier::compact ? compact : full;
    }

    // Captions the same in both tiers.
    const char* const lineCaption = "LINE";
    const char* const barsCaption = "BARS";
    const juce::StringArray& channelLayoutCaptions() { static const juce::StringArray c { "COMB", "DUAL" }; return c; }
    // The order is the stored setting: the segment index becomes spectralSource, and applySource
    // and refreshStripEnablement take index 0 to mean stereo. Reordering the captions would change
    // what saved values select.
    const juce::StringArray& sourceCaptions() { static const juce::StringArray c { "ST", "L", "R", "M", "S" }; return c; }
    // Indexed by processor.thirdOctaveSource, a setting separate from the source of LINE and BARS.
    // It needs one caption for each of ThirdOctavePresentation::sourceCount values.
    const juce::StringArray& thirdOctaveSourceCaptions() { static const juce::StringArray c { "LR", "L", "R", "M", "S" }; return c; }
    const juce::StringArray& spanCaptions() { static const juce::StringArray c { "15s", "30s", "60s" }; return c; }

    // Full names that the compact tier puts in front of a tooltip.
    const juce::String thirdOctaveFullName { "1/3 OCTAVE" };
    const juce::String spectrogramFullName { "SPECTROGRAM" };
    const juce::String floorFullName { "FLOOR" };
    // Same order as the segments, because applyLabelTier pairs names and tooltips by index.
    const juce::StringArray& colorModeFullNames() { static const juce::StringArray n { "KESTOVAR", "RAINBOW" }; return n; }
    const juce::StringArray& scopeFullNames() { static const juce::StringArray n { "MOMENT", "PROGRAM" }; return n; }

    const char* const spectrogramTooltip = "Frequency content over time, newest on the right, from the raw analysis frames.";
    const char* const floorTooltip = "Hides content below this level in LINE, SPECTROGRAM and 1/3 OCT; BARS has its own "
                                     "fixed scale. Display only -- nothing measured or stored changes.";

    juce::StringArray colorModeTooltips()
    {
        return { "Each band fills from accent blue at its base through white, easing into the near-clip pink over the "
                 "last 10 dB before full scale -- the same ramp the level meters use.",
                 "Band color is a function of frequency alone, red at 20 Hz through to magenta at 20 kHz, so a band's "
                 "identity reads without consulting the axis." };
    }

    juce::StringArray scopeTooltips() { return { ThirdOctaveDisplay::momentTooltip(), ThirdOctaveDisplay::programmeTooltip() }; }

    /** Selects `index` limited to the bar's segments, as a program change, without calling
        onChange; repaints and renews the accessible description when the selection moved. */
    void selectSegment (SegmentedBar& bar, int index)
    {
        // For an empty bar the upper limit becomes 1 - 1 = 0, so the range stays valid. With five
        // segments an index of 7 selects 4.
        const int segment = juce::jlimit (0, juce::jmax (bar.items.size(), 1) - 1, index);
        if (segment == bar.selectedIndex)
            return;

        bar.selectedIndex = segment;
        bar.updateAccessibleDescription();
        bar.repaint();
    }

    void setCaption (ChipButton& chip, const juce::String& caption)
    {
        if (chip.text == caption)
            return;

        chip.text = caption;
        chip.repaint();
    }

    // Writes the state directly and does not run onClick, so handlers can call it for their own
    // chip without looping. The early return avoids a repaint when nothing changed.
    void setLit (ChipButton& chip, bool lit)
    {
        if (chip.toggleState == lit)
            return;

        chip.toggleState = lit;
        chip.repaint();
    }

    void setTooltipIfChanged (juce::SettableTooltipClient& client, const juce::String& tooltip)
    {
        if (client.getTooltip() != tooltip)
            client.setTooltip (tooltip);
    }

    // Rounded up so that the caption fits in whole pixels: 23.2 becomes 24.
    int roundedUpWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (KestovarGUI::textWidth (font, text));
    }

    int widestWidth (const juce::Font& font, const juce::StringArray& captions)
    {
        int widest = 0;
        for (const auto& caption : captions)
            widest = juce::jmax (widest, roundedUpWidth (font, caption));
        return widest;
    }
}

//==============================================================================
int SpectralView::StripWidths::sum() const noexcept
{
    // The speed chip and the gaps between items are not in this sum; getControlStripWidthFor adds
    // them.
    return line + bars + thirdOctave + spectrogram + colorMode + channelLayout + thirdOctaveScope + source + span + floor;
}

// Works from captions and constants alone, not from the controls, so a tier can be measured
// without being applied.
SpectralView::StripWidths SpectralView::computeStripWidths (LabelTier tier)
{
    const auto font = Theme::label (captionWidthFontHeight);
    const auto& texts = tierTexts (tier);
    const int padding = tier == LabelTier::compact ? compactSegmentPadding : fullSegmentPadding;

    const auto chip = [&] (const juce::String& caption) { return roundedUpWidth (font, caption) + chipCaptionPadding; };
    const auto bar = [&] (const juce::StringArray& captions)
    {
        // Segments share one width, that of the widest caption. If that caption measures 8, the
        // full tier gives 8 + 8 = 16 per segment; the compact tier gives 14, which is raised to
        // 16, so five segments take 80 in both.
        const int segment = juce::jmax (widestWidth (font, captions) + padding, minimumSegmentWidth);
        return segment * juce::jmax (captions.size(), 1);
    };

    StripWidths widths;
    widths.line = chip (lineCaption);
    widths.bars = chip (barsCaption);
    widths.thirdOctave = chip (texts.thirdOctave);
    widths.spectrogram = chip (texts.spectrogram);
    widths.colorMode = bar (texts.colorModes);
    widths.channelLayout = bar (channelLayoutCaptions());
    widths.thirdOctaveScope = bar (texts.scopes);
    // The two source bars take turns in one slot. Reserving the wider of them keeps the strip from
    // shifting when 1/3 OCT is switched on or off.
    widths.source = juce::jmax (bar (sourceCaptions()), bar (thirdOctaveSourceCaptions()));
    widths.span = bar (spanCaptions());
    widths.floor = roundedUpWidth (Theme::label (floorLabelFontHeight), texts.floor) + floorTrackAndValueWidth;
    return widths;
}

const SpectralView::StripWidths& SpectralView::stripWidths (LabelTier tier)
{
    // Function statics: each tier is measured once, whichever thread asks first.
    static const StripWidths full = computeStripWidths (LabelTier::full);
    // Because the result is kept for the life of the program, computeStripWidths must depend only
    // on things that stay the same for that long.
    static const StripWidths compact = computeStripWidths (LabelTier::compact);
    return tier == LabelTier::compact ? compact : full;
}

juce::String SpectralView::withFullName (const juce::String& fullName, const juce::String& tooltip, bool compact)
{
    // In the compact tier "SGRAM" alone could puzzle a user, so the tooltip begins "SPECTROGRAM.
    // ".
    return compact ? fullName + ". " + tooltip : tooltip;
}

//==============================================================================
std::vector<AnalysisView::ControlStripItem> SpectralView::getControlStripItems()
{
    // The list depends on the foreground, since the source slot holds one bar or the other. That
    // is why the chip handlers call onControlStripChanged after switching. The pointers refer to
    // members and are valid as long as the view is.
    const auto& widths = stripWidths (labelTier);
    return { { &lineChip, widths.line },
             { &barsChip, widths.bars },
             { &thirdOctaveChip, widths.thirdOctave },
             { &spectrogramChip, widths.spectrogram },
             { &colorModeBar, widths.colorMode },
             { &channelLayoutBar, widths.channelLayout },
             { &thirdOctaveScopeBar, widths.thirdOctaveScope },
             { showThirdOctave ? &thirdOctaveSourceBar : &sourceBar, widths.source },
             { &spanBar, widths.span },
             { &floorSlider, widths.floor },
             { &speedChip, speedChipWidth } };
}

void SpectralView::setControlStripCompact (bool compact)
{
    applyLabelTier (compact ? LabelTier::compact : LabelTier::full);
}

int SpectralView::getControlStripWidthFor (bool compact)
{
    // Takes the tier as an argument so that a caller can compare both widths before choosing one.
    // The speed chip is counted even while it is hidden, and one gap is added per item, so the
    // result does not depend on the foreground.
    return stripWidths (compact ? LabelTier::compact : LabelTier::full).sum() + speedChipWidth + stripItemCount * stripItemGap;
}

int SpectralView::getWidestControlStripWidth()
{
    // Widest for the tier now applied: the widths already include the hidden speed chip and the
    // wider source bar.
    return getControlStripWidthFor (labelTier == LabelTier::compact);
}

//==============================================================================
void SpectralView::buildStripControls()
{
    for (auto* chip : { &lineChip, &barsChip, &thirdOctaveChip, &spectrogramChip })
        chip->fontHeight = pillChipFontHeight;

    lineChip.text = lineCaption;
    lineChip.setTitle (lineCaption);
    // Lit from the start; from then on applyForeground keeps this in step with showLine.
    lineChip.toggleState = true;
    lineChip.setTooltip ("A smoothed curve of the most recent analysis frame. Replaces BARS and 1/3 OCT; click LINE again "
                         "to hide all three. Use SPEED to adjust the Line response.");
    lineChip.onClick = [this] { lineChipClicked(); };
    addAndMakeVisible (lineChip);

    speedChip.textOnly = true;
    speedChip.fontHeight = speedChipFontHeight;
    speedChip.textJustification = juce::Justification::centred;
    speedChip.setTitle ("Line response speed");
    speedChip.setTooltip ("Choose Fast, Balanced, or Smooth for the Line graph.");
    speedChip.onClick = [this]
    {
        openLineSpeedMenu();
        repaint();
    };
    addAndMakeVisible (speedChip);
    // Comes after addAndMakeVisible, which would show the chip regardless. This call sets its
    // caption and hides it again unless LINE is in the foreground.
    refreshLineSpeed();

    barsChip.text = barsCaption;
    barsChip.setTitle (barsCaption);
    barsChip.setTooltip ("Shows 48 log-spaced FFT estimates from 20 Hz to 20 kHz with peak holds; the lowest estimates "
                         "are broader and are not calibrated band energy. Replaces LINE and 1/3 OCT.");
    barsChip.onClick = [this] { barsChipClicked(); };
    addAndMakeVisible (barsChip);

    // No caption is set here or for the spectrogram chip, because theirs depend on the tier and
    // come from applyLabelTier.
    thirdOctaveChip.setTitle (thirdOctaveFullName);
    thirdOctaveChip.onClick = [this] { thirdOctaveChipClicked(); };
    addAndMakeVisible (thirdOctaveChip);

    // The full captions are needed even if the compact tier follows: applyLabelTier replaces
    // captions only on a bar that already has two segments and would pass over an empty one. The
    // same goes for colorModeBar.
    thirdOctaveScopeBar.items = tierTexts (LabelTier::full).scopes;
    thirdOctaveScopeBar.setTitle ("Averaging scope, MOMENT or PROGRAM");
    thirdOctaveScopeBar.onChange = [this] (int segment)
    {
        processor.thirdOctaveScope = segment == 1 ? 1 : 0;
        // Brings the bar in line with the stored value. selectSegment does not call onChange, so
        // this cannot recurse.
        selectSegment (thirdOctaveScopeBar, processor.thirdOctaveScope);
        updateThirdOctaveModel();
        repaint();
    };
    addAndMakeVisible (thirdOctaveScopeBar);

    thirdOctaveSourceBar.items = thirdOctaveSourceCaptions();
    thirdOctaveSourceBar.itemTooltips = {
        "LR: the power average of Left and Right in each band. The spectrogram behind keeps the LINE/BARS source.",
        "L: Left channel band power.",
        "R: Right channel band power.",
        "M: Mid, (L + R) / 2, formed from the samples before the band power is measured -- so anti-phase content "
        "cancels here.",
        "S: Side, (L " + juce::String::fromUTF8 ("\xe2\x88\x92") + " R) / 2, formed from the samples before the band "
        "power is measured -- everything that is not mono."
    };
    thirdOctaveSourceBar.setTitle ("Analysis channel");
    thirdOctaveSourceBar.onChange = [this] (int segment)
    {
        processor.thirdOctaveSource = juce::jlimit (0, ThirdOctavePresentation::sourceCount - 1, segment);
        selectSegment (thirdOctaveSourceBar, processor.thirdOctaveSource);
        // The model is rebuilt before the repaint is asked for, so that the next paint shows the
        // newly chosen channel.
        updateThirdOctaveModel();
        repaint();
    };
    addAndMakeVisible (thirdOctaveSourceBar);

    colorModeBar.items = tierTexts (LabelTier::full).colorModes;
    colorModeBar.setTitle ("Color treatment, KESTOVAR or RAINBOW");
    colorModeBar.onChange = [this] (int segment)
    {
        // The color mode affects drawing alone, so a repaint is enough and the analysis keeps
        // running.
        processor.colorMode = segment == 1 ? 1 : 0;
        repaint();
    };
    addAndMakeVisible (colorModeBar);

    // The view's own copy of the flag. The enablement rules read this copy, and
    // spectrogramChipClicked keeps it in step.
    spectrogramShown = processor.spectralSpectrogram.load();
    spectrogramChip.toggleState = spectrogramShown;
    spectrogramChip.setTitle (spectrogramFullName);
    spectrogramChip.onClick = [this] { spectrogramChipClicked(); };
    addAndMakeVisible (spectrogramChip);

    sourceBar.items = sourceCaptions();
    sourceBar.itemTooltips = {
        "Analyze the stereo program.\nA magnitude-domain combination of two independent per-channel transforms, so "
        "energy present in either channel is shown even when the two would cancel against each other. This is NOT "
        "Mid, and it is the normal analysis source.",
        "Analyze the left channel only.",
        "Analyze the right channel only.",
        "Analyze Mid, (L + R) / 2 -- the coherent sum, and therefore the mono-compatible content. Anti-phase content "
        "cancels here, which is exactly what makes it useful and exactly why it is not a substitute for the stereo "
        "source.",
        "Analyze Side, (L " + juce::String::fromUTF8 ("\xe2\x88\x92") + " R) / 2 -- everything that is not mono."
    };
    sourceBar.setTitle ("Analysis channel");
    sourceBar.onChange = [this] (int segment)
    {
        // Stored first because applySource reads it from the processor. The history on screen
        // belongs to the previous source and is cleared. Enablement is refreshed because DUAL
        // depends on the source being stereo.
        processor.spectralSource = segment;
        applySource();
        clearSpectrogram();
        ++presentationGeneration;
        refreshStripEnablement();
        repaint();
    };
    addAndMakeVisible (sourceBar);

    channelLayoutBar.items = channelLayoutCaptions();
    channelLayoutBar.itemTooltips = {
        "One spectrum for the combined stereo program.",
        "Left and Right spectra at once, stacked -- Left above, Right below -- so channel differences read directly. "
        "Same analysis source, drawn as two rows."
    };
    channelLayoutBar.setTitle ("Channel layout, COMB or DUAL");
    channelLayoutBar.onChange = [this] (int segment)
    {
        processor.spectralBarsDual = segment == 1;
        // With the source unchanged and the channel count matching, applySource just passes on the
        // dual flag, so the history survives a change of layout.
        applySource();
        repaint();
    };
    addAndMakeVisible (channelLayoutBar);

    spanBar.items = spanCaptions();
    spanBar.itemTooltips = { "Show the last 15 seconds.", "Show the last 30 seconds.", "Show the last 60 seconds." };
    // The span is not restored by selectBarsFromSettings, so the strip begins at 30 s. Both
    // indices are set so that selection and focus start on the same segment.
    spanBar.selectedIndex = spanDefaultSegment;
    spanBar.focusedIndex = spanDefaultSegment;
    spanBar.setTitle ("History span");
    // The bar's own selection holds the span; no processor setting is written.
    spanBar.onChange = [this] (int) { repaint(); };
    addAndMakeVisible (spanBar);

    // Placed after the bars have their items, since the accessible description has to be renewed
    // whenever items or selection change.
    for (auto* bar : { &sourceBar, &spanBar, &colorModeBar, &channelLayoutBar, &thirdOctaveScopeBar, &thirdOctaveSourceBar })
    {
        bar->underlineStyle = true;
        bar->fontHeight = barFontHeight;
        bar->updateAccessibleDescription();
    }
}

void SpectralView::selectBarsFromSettings()
{
    // Takes the stored settings into the bars without running their onChange handlers, so loading
    // neither writes settings back nor restarts the analysis. Values out of range fall back to a
    // valid segment: a color mode other than 1 selects the first, and a source of -1 selects 0.
    selectSegment (colorModeBar, processor.colorMode == 1 ? 1 : 0);
    selectSegment (sourceBar, juce::jmax (0, processor.spectralSource));
    selectSegment (channelLayoutBar, processor.spectralBarsDual ? 1 : 0);
    selectSegment (thirdOctaveScopeBar, processor.thirdOctaveScope == 1 ? 1 : 0);
    selectSegment (thirdOctaveSourceBar, juce::jlimit (0, ThirdOctavePresentation::sourceCount - 1, processor.thirdOctaveSource));
}

//==============================================================================
void SpectralView::lineChipClicked()
{
    // Clicking the lit chip turns the foreground off altogether. LINE has no flag of its own among
    // the two below: it is stored as neither BARS nor 1/3 OCT.
    applyForeground (showLine ? Foreground::none : Foreground::line);
    processor.spectralBars = false;
    processor.spectralThirdOctave = false;
    if (onControlStripChanged)
        onControlStripChanged();
    repaint();
}

void SpectralView::barsChipClicked()
{
    applyForeground (showBars ? Foreground::none : Foreground::bars);
    // Stored after applyForeground has updated showBars, so a click on the lit chip saves false.
    processor.spectralBars = showBars;
    processor.spectralThirdOctave = false;
    if (onControlStripChanged)
        onControlStripChanged();
    repaint();
}

void SpectralView::thirdOctaveChipClicked()
{
    applyForeground (showThirdOctave ? Foreground::none : Foreground::thirdOctave);
    processor.spectralBars = false;
    processor.spectralThirdOctave = showThirdOctave;
    // Brought up to date when the display comes on, so that the first paint does not show an old
    // model.
    if (showThirdOctave)
        updateThirdOctaveModel();
    if (onControlStripChanged)
        onControlStripChanged();
    repaint();
}

void SpectralView::spectrogramChipClicked()
{
    // The audio thread reads the flag; the view takes whatever the exchange left there.
    processor.spectralSpectrogram.exchange (! spectrogramShown);
    const bool shown = processor.spectralSpectrogram.load();
    if (shown != spectrogramShown)
    {
        // Set before refreshStripEnablement, which decides from it whether the span bar and the
        // floor slider are usable.
        spectrogramShown = shown;
        setLit (spectrogramChip, shown);
        refreshStripEnablement();
        plotCache.drop();
        ++presentationGeneration;
    }
    repaint();
}

//==============================================================================
void SpectralView::applyForeground (Foreground foreground)
{
    // At most one of the three flags is true, and Foreground::none clears them all. The steps
    // below depend on these values, so they are written first.
    showLine = foreground == Foreground::line;
    showBars = foreground == Foreground::bars;
    showThirdOctave = foreground == Foreground::thirdOctave;

    refreshStripEnablement();
    // The cached plot was drawn for the previous foreground and must not be shown for the new one.
    plotCache.drop();
    ++presentationGeneration;

    setLit (lineChip, showLine);
    setLit (barsChip, showBars);
    setLit (thirdOctaveChip, showThirdOctave);

    // Peak holds left from an earlier showing of BARS would otherwise reappear above the new
    // levels.
    if (showBars)
        clearHolds();
}

void SpectralView::applySource()
{
    ++presentationGeneration;

    auto& live = processor.liveSpectrum;
    const int source = processor.spectralSource;
    // Two lanes need BARS in the foreground and the stereo source as well as the setting. With
    // source 1 the request is false, while spectralBarsDual itself keeps the user's choice for
    // later.
    const bool dual = showBars && source == 0 && processor.spectralBarsDual;

    // Plain writes: the audio thread takes the requests at its next block.
    if (source == live.requestedSource.load (std::memory_order_relaxed))
    {
        live.requestedDual.store (dual, std::memory_order_relaxed);
        // The audio thread analyses two channels exactly for the stereo source.
        if ((source == 0) == (live.activeChannels.load (std::memory_order_relaxed) == 2))
            return;
    }

    live.requestedDual.store (dual, std::memory_order_relaxed);
    live.requestedSource.store (source, std::memory_order_relaxed);
    // Raised last and with the default memory order, so a reader that sees the new count through
    // an equally strong load also sees the source and dual values stored before it.
    live.resetRequests.fetch_add (1);
    // What is on screen was computed from the old source, so the spectrogram and the peak holds
    // start again along with the analysis.
    restartSpectrogramDisplay();
    clearHolds();
}

//==============================================================================
void SpectralView::refreshStripEnablement()
{
    refreshLineSpeed();

    // Exactly one source bar is visible, matching the one that getControlStripItems puts into the
    // shared slot.
    sourceBar.setVisible (! showThirdOctave);
    thirdOctaveSourceBar.setVisible (showThirdOctave);

    colorModeBar.setEnabledFlag (showBars || showThirdOctave);
    setTooltipIfChanged (colorModeBar, colorModeBar.enabled ? "Color treatment for the bars."
                                                            : "Color treatment for the bars. Applies to BARS and 1/3 OCT.");

    const bool stereo = processor.spectralSource == 0;
    channelLayoutBar.setEnabledFlag (showBars && stereo);
    const juce::String layoutTooltip ("Draw one combined spectrum or a separate lane per channel.");
    // A missing BARS foreground is reported before a source that is not stereo, so with both unmet
    // the tooltip names both conditions.
    setTooltipIfChanged (channelLayoutBar, ! showBars ? layoutTooltip + " Applies to BARS with a stereo source."
                                           : ! stereo ? layoutTooltip + " Applies when the source is stereo."
                                                      : layoutTooltip);

    thirdOctaveScopeBar.setEnabledFlag (showThirdOctave);
    if (! showThirdOctave)
        setTooltipIfChanged (thirdOctaveScopeBar, "Average over the moment or the whole program. Applies to 1/3 OCT.");

    spanBar.setEnabledFlag (spectrogramShown);
    setTooltipIfChanged (spanBar, spectrogramShown ? "How much spectrogram history is shown."
                                                   : "Spectrogram history span. Turn on SPECTROGRAM to adjust it.");

    // The floor has no effect on BARS, so with BARS shown and the spectrogram off the slider is
    // disabled. Either LINE, 1/3 OCT or the spectrogram is enough to enable it.
    const bool floorEnabled = showLine || showThirdOctave || spectrogramShown;
    if (floorSlider.enabled != floorEnabled)
    {
        floorSlider.enabled = floorEnabled;
        floorSlider.repaint();
    }
    // Built with the current tier, because a plain tooltip here would remove the full name that
    // applyLabelTier puts in front.
    setTooltipIfChanged (floorSlider, withFullName (floorFullName, floorTooltip, labelTier == LabelTier::compact));
}

void SpectralView::refreshLineSpeed()
{
    const int response = processor.liveSpectrum.lineResponse.load (std::memory_order_relaxed);
    // Reads the setting each time instead of keeping a copy, so the caption is right however the
    // value was changed.
    setCaption (speedChip, response == lineResponseFast     ? "SPEED: FAST"
                           : response == lineResponseSmooth ? "SPEED: SMOOTH"
                                                            : "SPEED: BALANCED");
    speedChip.setVisible (showLine);
    KestovarGUI::refreshFocusRing (speedChip);
}

//==============================================================================
juce::PopupMenu SpectralView::lineSpeedMenu() const
{
    const int response = processor.liveSpectrum.lineResponse.load (std::memory_order_relaxed);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Line Response");
    // Each id is the response plus one, because a popup menu reports 0 when it is dismissed. The
    // last argument ticks the current choice.
    menu.addItem (1, "Fast", true, response == 0);
    menu.addItem (2, "Balanced", true, response == 1);
    menu.addItem (3, "Smooth", true, response == 2);
    return menu;
}

std::function<void (int)> SpectralView::lineSpeedMenuCallback()
{
    // The menu answers later, when the view may already be gone. The SafePointer turns null in
    // that case, where a captured `this` would dangle.
    return [view = juce::Component::SafePointer<SpectralView> (this)] (int result)
    {
        if (view != nullptr)
            view->lineSpeedChosen (result);
    };
}

void SpectralView::openLineSpeedMenu()
{
    auto menu = lineSpeedMenu();
    // The nearest ancestor's look, else the default one.
    menu.setLookAndFeel (&getLookAndFeel());
    // Returns at once; the choice arrives through the callback. The menu is attached to the speed
    // chip even when a right click on the plot opened it.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&speedChip), lineSpeedMenuCallback());
}

void SpectralView::lineSpeedChosen (int result)
{
    // 0 is a dismissed menu.
    if (result < 1 || result > 3)
        return;

    // Turns the id back into a response: 2, "Balanced", stores 1.
    processor.liveSpectrum.lineResponse.store (result - 1, std::memory_order_relaxed);
    ++processor.sessionChangeCount;
    // The cached plot still shows the line with the old response.
    plotCache.drop();
    refreshLineSpeed();
}

//==============================================================================
void SpectralView::applyLabelTier (LabelTier tier)
{
    // labelTierApplied lets the first call through even when the tier equals the initial value of
    // labelTier. Without it the 1/3 OCT and spectrogram chips could stay without captions.
    if (labelTierApplied && tier == labelTier)
        return;

    // Set before the final refreshStripEnablement, which reads it for the floor tooltip.
    labelTier = tier;
    labelTierApplied = true;
    const bool compact = tier == LabelTier::compact;
    const auto& texts = tierTexts (tier);

    setCaption (thirdOctaveChip, texts.thirdOctave);
    setCaption (spectrogramChip, texts.spectrogram);

    // Only a bar of two segments takes the other tier's captions, so that its selection holds.
    for (auto [bar, captions] : { std::pair { &colorModeBar, &texts.colorModes }, std::pair { &thirdOctaveScopeBar, &texts.scopes } })
    {
        if (bar->items.size() != 2)
            continue;

        bar->items = *captions;
        bar->updateAccessibleDescription();
        bar->repaint();
    }

    floorSlider.label = texts.floor;
    floorSlider.valueText = {};
    floorSlider.repaint();

    thirdOctaveChip.setTooltip (withFullName (thirdOctaveFullName, ThirdOctaveDisplay::foregroundTooltip(), compact));
    spectrogramChip.setTooltip (withFullName (spectrogramFullName, spectrogramTooltip, compact));
    floorSlider.setTooltip (withFullName (floorFullName, floorTooltip, compact));

    // Makes a new list from the plain texts each time. Adding the name to the existing tooltips
    // would pile up prefixes as the tier changes back and forth.
    const auto segmentTooltips = [compact] (const juce::StringArray& fullNames, const juce::StringArray& tooltips)
    {
        juce::StringArray result;
        for (int i = 0; i < tooltips.size(); ++i)
            result.add (withFullName (fullNames[i], tooltips[i], compact));
        return result;
    };
    colorModeBar.itemTooltips = segmentTooltips (colorModeFullNames(), colorModeTooltips());
    thirdOctaveScopeBar.itemTooltips = segmentTooltips (scopeFullNames(), scopeTooltips());

    // Last, so that enablement and tooltips are worked out from the new tier.
    refreshStripEnablement();
}
