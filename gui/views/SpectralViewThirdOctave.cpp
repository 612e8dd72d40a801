/*
 * Draws third-octave band levels as columns on a logarithmic frequency axis from 20 Hz to 20 kHz.
 * updateThirdOctaveModel resolves the selected live or file data into one stored model, and
 * drawThirdOctave paints whatever was stored last, so new data appears only after an update.
 * Painting takes two passes over the bands: the first turns each into a column with edges, bar top
 * and over or under flags kept in members, the second draws from those columns. A model without
 * values shows a state word and explanation instead of bars, where its state has a word.
 */
#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include "gui/kit/ColorModeGradient.h"
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "gui/kit/Theme.h"
#include "gui/views/ThirdOctaveDisplay.h"

#include <algorithm>
#include <cmath>

// Every path assigns the model, so no stale one survives a change of source or a vanished session.
// Scope 1 selects the programme average and any other number the moment reading.
void SpectralView::updateThirdOctaveModel()
{
    using namespace ThirdOctavePresentation;

    // The stored number is clamped before the cast, so an out-of-range setting picks the nearest
    // source instead of an invalid enum value.
    const auto source = (ThirdOctaveStereoTracker::Source) juce::jlimit (0, sourceCount - 1, processor.thirdOctaveSource);
    const bool programme = processor.thirdOctaveScope == 1;

    if (processor.analysisSource != (int) QuillfenAudioProcessor::AnalysisSource::file)
    {
        thirdOctaveModel = resolveLive (processor.thirdOctavePublisher.read(), programme, source);
        return;
    }

    const auto* session = processor.fileSessionAt (processor.currentSession);
    if (session == nullptr)
    {
        // The batch or preview session the editor points at is gone: as an empty slot.
        const FileAnalysis::Publication nothingLoaded {};
        // Both builders still run on the empty publication, so the model keeps the requested scope
        // and source. The null history and cursor 0.0 only fill the parameters.
        thirdOctaveModel = programme ? resolveFileProgramme (nothingLoaded, ThirdOctaveSnapshot {}, source)
                                     : resolveFileMoment (nothingLoaded, nullptr, source, 0.0);
        return;
    }

    // The status word is read once; the builders read the result only in its ready phase.
    const auto publication = session->analysis.publication();
    // Binding a reference reads nothing from the result yet, which matters because it may be
    // looked at only once the publication says it is ready.
    const auto& result = session->analysis.result;
    thirdOctaveModel = programme ? resolveFileProgramme (publication, result.programmeThirdOctave, source)
                                 : resolveFileMoment (publication, result.thirdOctaveMoments, source,
                                                      session->cursorSeconds);
}

//==============================================================================
namespace
{
    // The first byte of each colour is its alpha: 0x6b is 107 of 255, so the spectrogram stays
    // visible at roughly 58 percent through the veil.
    const juce::Colour thirdOctaveVeil { 0x6b0a0a0a };
    const juce::Colour columnOutline { 0xff4a4a48 };
    const juce::Colour hatching { 0x8c4a4a48 };
    const juce::Colour underFloorLine { 0xb26e6e6c };
    const juce::Colour labelText { 0xff8a8a86 };
    const juce::Colour stateWordText { 0xffa8a8a4 };

    // Fixed upper end of the level scale; only the lower end moves, with the floor slider.
    constexpr double topDb = 6.0;

    constexpr float wideColumn = 6.0f;
    constexpr float hatchSpacing = 6.0f;
    constexpr float noValueBoxHeight = 8.0f;
    constexpr float silenceStripHeight = 2.0f;

    constexpr float labelFont = 8.5f;
    constexpr float labelHalfWidth = 18.0f;
    constexpr float labelHeight = 10.0f;
    constexpr float stateWordFont = 10.0f;
    constexpr float stateInset = 24.0f;
    constexpr float stateTop = 0.26f;
    constexpr float stateWordHeight = 16.0f;
    constexpr int explanationHeight = 30;

    constexpr float markHalfWidth = 4.0f;
    constexpr float markBase = 6.0f;
    constexpr float markTip = 1.5f;
    constexpr float chevronThickness = 1.2f;

    // Base-10 spacing: ten bands make one decade, counted from the 1 kHz band. Three bands above
    // it gives 1000 * 10^0.3, about 1995 Hz, where the printed label says 2k.
    double exactCentreHz (int k) { return 1000.0 * std::pow (10.0, (k - SpectralViewConstants::oneKilohertzBand) / 10.0); }
}

// The axis covers three decades, hence the log of 1000. 1 kHz lands at ln 50 / ln 1000, about
// 0.566 of the width. Frequencies off the axis are clamped to its ends, and zero or negative ones
// go to the left edge because they have no logarithm.
float SpectralView::frequencyX (double hz, juce::Rectangle<float> plot)
{
    const double p = hz > 0.0 ? juce::jlimit (0.0, 1.0, std::log (hz / 20.0) / std::log (1000.0)) : 0.0;
    return (float) ((double) plot.getX() + (double) plot.getWidth() * p);
}

// Layer order matters: veil first, then columns, labels and finally the state text, each painting
// over what came before.
void SpectralView::drawThirdOctave (juce::Graphics& g, juce::Rectangle<float> plot)
{
    using namespace ThirdOctavePresentation;

    const double floorDb = floorSlider.value;
    // At least 1 dB, so the divisions below stay finite even if the floor reaches the top.
    const double range = std::max (topDb - floorDb, 1.0);

    // These members record what this paint used, so the scale and flags stay consistent with the
    // columns even if the model or slider changes afterwards.
    thirdOctaveDrawnHasValues = thirdOctaveModel.hasValues;
    thirdOctaveFloorDb = (float) floorDb;
    thirdOctaveTopDb = (float) topDb;
    thirdOctaveOpacity = foregroundOpacity();
    thirdOctavePlotArea = plot;

    for (int k = 0; k < thirdOctaveBandCount; ++k)
    {
        const auto& band = thirdOctaveModel.bands[(size_t) k];
        auto& column = thirdOctaveColumns[(size_t) k];
        const double centre = exactCentreHz (k);
        // Edges outside the axis are clamped by frequencyX, so the outermost columns are cut off
        // at the plot border rather than spilling over it.
        column.leftX = frequencyX (centre * SpectralViewConstants::lowerEdgeRatio, plot);
        column.rightX = frequencyX (centre * SpectralViewConstants::upperEdgeRatio, plot);
        column.status = band.status;
        column.levelDb = band.levelDb;
        // Default for bands without a level: a bar of zero height.
        column.barTop = plot.getBottom();
        column.over = column.under = false;

        if (band.status == value)
        {
            // With a floor of -60 dB the range is 66 dB, so a band at -10 dB fills 50/66, about 76
            // percent of the height. The clamp keeps the bar inside the plot; the flags below
            // remember that a level lay outside it. A level exactly at the top or floor sets
            // neither flag.
            column.barTop = plot.getBottom()
                          - plot.getHeight() * (float) juce::jlimit (0.0, 1.0, (band.levelDb - floorDb) / range);
            column.over = band.levelDb > topDb;
            column.under = floorDb > band.levelDb;
        }
        else if (band.status == overflow)
        {
            column.barTop = plot.getY();
            column.over = true;
        }
    }

    if (spectrogramShown)
    {
        g.setColour (thirdOctaveVeil);
        g.fillRect (plot);
    }

    const bool kestovar = processor.colorMode == 0;
    // Where -10 dB sits as a fraction of the height, on the same scale as the bars, so the
    // gradient's marker follows the floor slider.
    const float marker = (float) juce::jlimit (0.0, 1.0, (-10.0 - floorDb) / range);

    const auto drawBar = [&] (int k, float x, float width, float top)
    {
        if (kestovar)
        {
            // The filled fraction is recovered from the bar's top; the minimum height of 1 avoids
            // dividing by zero in a collapsed plot.
            const float level = juce::jlimit (0.0f, 1.0f, (plot.getBottom() - top) / std::max (plot.getHeight(), 1.0f));
            g.setGradientFill (ColorModeGradient::kestovarGradient (x, plot.getBottom(), plot.getY(), level, marker));
        }
        else
        {
            // The hue belongs to the band's place on the axis, never to its level.
            const double centre = juce::jlimit (20.0, 20000.0, exactCentreHz (k));
            const auto t = (float) (std::log (centre / 20.0) / std::log (1000.0));
            g.setColour (juce::Colour::fromHSV (SpectralViewConstants::rainbowTopHue * juce::jlimit (0.0f, 1.0f, t), SpectralViewConstants::rainbowSaturation, 1.0f, 1.0f));
        }
        // Must follow the colour or gradient, since setting a new fill would discard the opacity.
        // Only bars are faded; outlines, hatching and marks keep their own alpha.
        if (thirdOctaveOpacity < 1.0f)
            g.setOpacity (thirdOctaveOpacity);
        g.fillRect (juce::Rectangle<float> (x, top, width, plot.getBottom() - top));
    };

    for (int k = 0; k < thirdOctaveBandCount; ++k)
    {
        const auto& column = thirdOctaveColumns[(size_t) k];
        // Columns wider than 6 px give up 1 px on each side, leaving a 2 px gap between
        // neighbours: 8 px draws as 6. Narrower ones keep their full width so they don't shrink to
        // nothing.
        const float inset = column.rightX - column.leftX > wideColumn ? 1.0f : 0.0f;
        const float x = column.leftX + inset;
        const float width = (column.rightX - column.leftX) - 2.0f * inset;
        if (width <= 0.0f)
            continue;

        // A band the rate cannot measure is marked as such even before any value arrives.
        if (column.status == absent)
        {
            // The clip holds the slanted lines inside this column, and the saved state lifts it
            // again on continue.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (juce::roundToInt (x), juce::roundToInt (plot.getY()), juce::roundToInt (width),
                                juce::roundToInt (plot.getHeight()));
            g.setColour (hatching);
            // Starts one plot height to the left because each line rises at 45 degrees; otherwise
            // the upper left corner would stay empty.
            for (float d = -plot.getHeight(); d < width; d += hatchSpacing)
                g.drawLine (x + d, plot.getBottom(), x + d + plot.getHeight(), plot.getY(), 1.0f);
            g.setColour (columnOutline);
            g.drawRect (juce::Rectangle<float> (x, plot.getY(), width, plot.getHeight()), 1.0f);
            continue;
        }

        if (! thirdOctaveDrawnHasValues)
            continue;

        switch (column.status)
        {
            case noValue:
                g.setColour (columnOutline);
                g.drawRect (juce::Rectangle<float> (x, plot.getBottom() - noValueBoxHeight, width, noValueBoxHeight), 1.0f);
                break;
            case value:
                // A measured level below the floor leaves a 1 px line, so it can be told from
                // silence (a 2 px strip) and from a missing value (an 8 px outlined box).
                if (column.under)
                {
                    g.setColour (underFloorLine);
                    g.fillRect (juce::Rectangle<float> (x, plot.getBottom() - 1.0f, width, 1.0f));
                }
                else
                {
                    drawBar (k, x, width, column.barTop);
                    if (column.over)
                        drawOverflowMark (g, x, width, plot.getY(), false);
                }
                break;
            case silence:
                g.setColour (columnOutline);
                g.fillRect (juce::Rectangle<float> (x, plot.getBottom() - silenceStripHeight, width, silenceStripHeight));
                break;
            case overflow:
                // An overflow has no usable level, so the bar takes the full height and the filled
                // mark sets it apart from a finite level above the top.
                drawBar (k, x, width, plot.getY());
                drawOverflowMark (g, x, width, plot.getY(), true);
                break;
            default:
                break;
        }
    }

    // Every third band is labelled; the frequency grid leaves the strip under the plot free.
    g.setFont (Theme::numeric (labelFont));
    g.setColour (labelText);
    // Steps run from 31.5 Hz to 16 kHz, ten labels. The text uses the nominal frequency, but the
    // position uses the exact centre so that it sits under its column: 31.5 is placed at 31.62 Hz.
    for (int n = -15; n <= 12; n += 3)
    {
        const double nominal = ThirdOctaveDisplay::nominalCentreHz (n);
        const auto text = nominal >= 1000.0 ? ThirdOctaveDisplay::trimmed (nominal / 1000.0, 2) + "k"
                                            : ThirdOctaveDisplay::trimmed (nominal, 1);
        const float xc = frequencyX (exactCentreHz (n + SpectralViewConstants::oneKilohertzBand), plot);
        g.drawText (text, juce::Rectangle<float> (xc - labelHalfWidth, plot.getBottom() + 1.0f, 2.0f * labelHalfWidth, labelHeight),
                    juce::Justification::centred, false);
    }

    if (thirdOctaveDrawnHasValues)
        return;

    const auto word = ThirdOctaveDisplay::stateWord (thirdOctaveModel);
    if (word.isEmpty())
        return;

    // Stops at zero for plots narrower than the two insets, 48 px together.
    const float textWidth = std::max (plot.getWidth() - 2.0f * stateInset, 0.0f);
    const float wordY = plot.getY() + stateTop * plot.getHeight();
    g.setColour (stateWordText);
    g.setFont (Theme::label (stateWordFont));
    g.drawText (word, juce::Rectangle<float> (plot.getX() + stateInset, wordY, textWidth, stateWordHeight),
                juce::Justification::centred, false);

    g.setColour (labelText);
    g.setFont (Fonts::get().regular (stateWordFont));
    // At most two lines, with a minimum horizontal scale of 1.0 so the letters are never squeezed.
    g.drawFittedText (ThirdOctaveDisplay::stateExplanation (thirdOctaveModel),
                      { juce::roundToInt (plot.getX() + stateInset), juce::roundToInt (wordY + stateWordHeight),
                        juce::roundToInt (textWidth), explanationHeight },
                      juce::Justification::centredTop, 2, 1.0f);
}

// Points upwards just inside the plot's top edge: an open chevron for a finite level above the
// scale, a filled triangle for an infinite one. The half width is capped at 4 px and shrinks with
// the column, so a 5 px column gets 2.5 px and the mark never reaches into its neighbour.
void SpectralView::drawOverflowMark (juce::Graphics& g, float x, float width, float top, bool infinite)
{
    const float cx = x + width / 2.0f;
    const float half = std::min (width / 2.0f, markHalfWidth);
    juce::Path mark;
    mark.startNewSubPath (cx - half, top + markBase);
    mark.lineTo (cx, top + markTip);
    mark.lineTo (cx + half, top + markBase);

    if (infinite)
    {
        mark.closeSubPath();
        g.setColour (KestovarGUIPalette::brandPink);
        g.fillPath (mark);
    }
    else
    {
        g.setColour (QuillfenLookAndFeel::meterNearClip);
        g.strokePath (mark, juce::PathStrokeType (chevronThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}
