/*
 * Sets up the waveform view's buttons and selectors and keeps the buttons in step with the
 * processor. The colouring and the match switch live in the processor, while the span and the
 * scale live only in their bars' selection. On each refresh, refreshTransport derives the buttons'
 * state and the match tooltip afresh from the current file session, and then repaintIfChanged
 * runs. A click changes the processor first and then calls refreshTransport and repaint itself, so
 * it need not wait for the next refresh.
 */
#include "gui/views/WaveView.h"

#include "gui/views/ViewText.h"

#include "gui/kit/MemberName.h"

#include <cmath>

namespace
{
    constexpr float matchFontHeight = 9.0f;
    /** A pairing moves the target only when the offset is below this. */
    constexpr float pairOffsetShownBelowDb = -0.05f;
    /** Loudness at or below this (or not finite) is no loudness. */
    constexpr float absentLoudnessLufs = -140.0f;

    const char* const returnToStartTooltip = "Move the playhead back to the beginning of the file.";
    const char* const matchFirstLine = "Applies loudness matching to file playback. The reference is the REF slot or live input.";
    const char* const matchInitialTooltip = "Applies Integrated-LUFS gain to the FILE only, so no measurement is altered. "
                                            "The reference is whichever slot REF names, or the live program.";

    constexpr double tenSecondSpan = 10.0;
    constexpr double thirtySecondSpan = 30.0;
    constexpr double sixtySecondSpan = 60.0;

    /** Fills a selector's captions, tooltips and selection, as the constructor does once. */
    void setUpSelector (SegmentedBar& bar, juce::StringArray captions, juce::StringArray tooltips, int selected,
                        bool underline)
    {
        bar.items = std::move (captions);
        bar.itemTooltips = std::move (tooltips);
        bar.selectedIndex = selected;
        bar.focusedIndex = selected;
        bar.underlineStyle = underline;
        bar.updateAccessibleDescription();
    }

    /** Fixed-point with one decimal; a negative zero prints as 0.0. */
    juce::String oneDecimal (float value)
    {
        // Adding +0 turns −0 into +0 and leaves other values unchanged. Without it matchGainText,
        // whose test counts −0 as not negative, could put a plus in front of a minus sign.
        return juce::String (value + 0.0f, 1);
    }
}

WaveView::WaveView (QuillfenAudioProcessor& p)
    : processor (p)
{
    setComponentID ("wave-view");
    buildTransport();
    buildSelectors();

    KestovarGUI::nameMembers ({
        { &returnToStartButton, "returnToStartButton" }, { &matchButton, "matchButton" }, { &colourBar, "colourBar" },
        { &spanBar, "spanBar" }, { &scaleBar, "scaleBar" },
    });
}

WaveView::~WaveView() = default;

void WaveView::buildTransport()
{
    returnToStartButton.text = "RETURN TO START";
    returnToStartButton.setTooltip (returnToStartTooltip);
    returnToStartButton.onClick = [this] { returnToStart(); };
    // addChildComponent leaves the button hidden until setVisible is called, unlike the selectors
    // below, which are added with addAndMakeVisible.
    addChildComponent (returnToStartButton);

    matchButton.text = "MATCH";
    matchButton.fontHeight = matchFontHeight;
    matchButton.setTooltip (matchInitialTooltip);
    matchButton.onClick = [this] { toggleMatch(); };
    addChildComponent (matchButton);
}

void WaveView::buildSelectors()
{
    // The first selection comes from the processor, so a view built later opens with the colouring
    // last chosen. The handler is attached after the set-up, so choosing the initial item does not
    // run it.
    setUpSelector (colourBar, { "LEVEL", "SPECTRAL" },
                   { "Amplitude only. One color, maximum clarity of shape.",
                     "Color follows the measured spectral balance -- low, mid and high energy blended continuously. It "
                     "reports where energy is, not what instrument produced it." },
                   processor.waveSpectralColour ? spectral : level, false);
    // The colouring is saved with the processor state, but is no change to the session.
    colourBar.onChange = [this] (int index)
    {
        processor.waveSpectralColour = index == spectral;
        repaint();
    };

    setUpSelector (spanBar, { "10s", "30s", "60s" },
                   { "Detail view covers the last 10 seconds.", "Detail view covers the last 30 seconds.",
                     "Detail view covers the last 60 seconds." },
                   thirtySeconds, true);
    // A repaint is enough, because detailSpanSelected reads the bar's selection whenever it is
    // asked and no second copy has to be updated.
    spanBar.onChange = [this] (int) { repaint(); };

    setUpSelector (scaleBar, { "LIN", "dB" },
                   { "Linear amplitude. The conventional waveform shape, and the one that separates a quiet passage "
                     "from a loud one most strongly -- structure reads at a glance.",
                     "Logarithmic amplitude, floor -36 dBFS. Compresses the loud material so detail INSIDE a quiet "
                     "passage becomes visible. Better for finding low-level content, worse for seeing macro structure." },
                   linear, false);
    scaleBar.onChange = [this] (int) { repaint(); };

    for (auto* bar : { &colourBar, &spanBar, &scaleBar })
        addAndMakeVisible (*bar);
}

std::vector<AnalysisView::ControlStripItem> WaveView::getControlStripItems()
{
    // The items point at this view's own bars, so they must not be used after the view is gone.
    return { { &colourBar, colourBarWidth }, { &spanBar, spanBarWidth }, { &scaleBar, scaleBarWidth } };
}

double WaveView::detailSpanSelected() const noexcept
{
    // The default serves the 30 s item and also catches an index outside the three, so the span is
    // always positive.
    switch (spanBar.selectedIndex)
    {
        case tenSeconds:   return tenSecondSpan;
        case sixtySeconds: return sixtySecondSpan;
        default:           return thirtySecondSpan;
    }
}

juce::String WaveView::getViewName() const
{
    return "WAVE";
}

juce::String WaveView::getShortViewName() const
{
    return "WAVE";
}

bool WaveView::ownsCursorProbe() const
{
    return true;
}

juce::String WaveView::getViewTooltip() const
{
    return "Program waveform.\nEverything measured since the Session began, as a peak envelope, with a detailed view "
           "of the most recent seconds below it. The waveform ends where the measurement ends -- nothing beyond that "
           "has been played through the plugin yet.";
}

void WaveView::refresh (double)
{
    refreshTransport();
    repaintIfChanged();
}

const FileSession* WaveView::analysedSession() const
{
    // Gives null both for a missing session and for one not yet analysed, so callers need a single
    // test. They fetch the pointer anew each time and do not store it.
    const auto* session = processor.fileSessionAt (processor.currentSession);
    return session != nullptr && session->isAnalysed() ? session : nullptr;
}

void WaveView::refreshTransport()
{
    const auto* session = analysedSession();
    const bool analysed = session != nullptr;
    // The standalone application counts as not following a host, whatever the followHost flag
    // says.
    const bool followingHost = ! processor.isStandalone() && processor.followHost.load();

    // The test of analysed must stand first, as it keeps a null session from being dereferenced.
    // At cursor 0 there is nothing to return to, so the button is off.
    returnToStartButton.setEnabledFlag (analysed && session->cursorSeconds > 0.0 && ! followingHost);
    matchButton.setEnabledFlag (analysed);

    // The match switch can stay on while no analysed file is current; the button is then unlit
    // although the setting is kept.
    const bool lit = analysed && processor.loudnessMatch;
    if (matchButton.toggleState != lit)
    {
        matchButton.toggleState = lit;
        matchButton.repaint();
    }

    const auto tooltip = matchTooltip();
    // The text is rebuilt on every refresh but handed over only when it differs, just as the
    // button above is repainted only on a change.
    if (matchButton.getTooltip() != tooltip)
        matchButton.setTooltip (tooltip);
}

juce::String WaveView::matchTooltip() const
{
    juce::String tooltip (matchFirstLine);
    const auto* session = analysedSession();
    if (session == nullptr || ! processor.loudnessMatch)
        return tooltip;

    const auto& match = session->match;
    juce::String status;
    // A gain of 3.2 dB that was limited from 6 dB reads "+3.2 dB LIMITED · REQUESTED 6.0 dB". A
    // pairing takes the place of the requested gain: with an offset of −2 dB and a pair at −16
    // LUFS the end is "PAIR AT -16.0 LUFS". An offset of −0.03 dB is too small to be named.
    if (match.active)
    {
        status << matchGainText (match.gainDb);
        if (match.limited)
            status << " LIMITED";

        if (match.paired && match.pairOffsetDb < pairOffsetShownBelowDb)
            status << ViewText::separator() << "PAIR AT " << oneDecimal (match.pairLufs) << " LUFS";
        else if (match.limited)
            status << ViewText::separator() << "REQUESTED " << oneDecimal (match.requestedDb) << " dB";
    }
    else
    {
        const auto& analysis = session->analysis;
        // One copy of the publication serves both the phase and the id test, so the two belong
        // together. The result must carry that same id; otherwise the loudness of a different
        // analysis could pass for the current one.
        const auto published = analysis.publication();
        const auto& result = analysis.result;
        const bool fileLoudnessUsable = published.phase == FileAnalysis::AnalysisPhase::ready
                                     && published.analysisId != 0 && result.hasResult
                                     && result.analysisId == published.analysisId
                                     && std::isfinite (result.integratedLufs)
                                     && result.integratedLufs > absentLoudnessLufs;
        // Reports the first obstacle only, with the file's own loudness ahead of the reference. A
        // negative slot means that no slot is chosen and the live input is the reference; slots
        // count from 0, so slot 2 reads "REFERENCE C · NOT READY".
        if (! fileLoudnessUsable)
            status = "NO FILE LOUDNESS";
        else if (processor.referenceSlot < 0)
            status = processor.liveInputState.load() == QuillfenAudioProcessor::running
                         ? juce::String ("WAITING FOR LIVE")
                         : "NO REFERENCE" + ViewText::separator() + "CHOOSE A SLOT WITH REF";
        else
            status << "REFERENCE " << juce::String::charToString ((juce::juce_wchar) ('A' + processor.referenceSlot))
                   << ViewText::separator() << "NOT READY";
    }

    return tooltip + "\n" + status;
}

juce::String WaveView::matchGainText (float gainDb)
{
    // Only the plus has to be added, since a negative number brings its own sign: 2.5 gives "+2.5
    // dB" and −3 gives "-3.0 dB".
    return (gainDb >= 0.0f ? "+" : "") + oneDecimal (gainDb) + " dB";
}

void WaveView::returnToStart()
{
    // The cursor is set before refreshTransport, which reads it to decide whether the button stays
    // enabled.
    processor.setFileCursorSeconds (0.0);
    refreshTransport();
    repaint();
}

void WaveView::toggleMatch()
{
    // The switch is flipped before updateLoudnessMatch, so the update works with the new setting.
    // Unlike the colouring, this counts as a change to the session.
    processor.loudnessMatch = ! processor.loudnessMatch;
    ++processor.sessionChangeCount;
    // Looks the session up directly and not through analysedSession, so the values are cleared
    // even when the file is not analysed. This has to come before the update, or it would clear
    // what the update had just set.
    if (auto* session = processor.fileSessionAt (processor.currentSession))
        clearMatchValues (session->match);
    processor.updateLoudnessMatch();
    refreshTransport();
    repaint();
}
