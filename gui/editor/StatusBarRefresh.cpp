// StatusBar: refresh, the DELIVERY verdict of the current scope and the texts paint draws.
#include "gui/editor/StatusBar.h"

#include "engine/DeliveryVerdict.h"
#include "gui/kit/FocusRing.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "processor/PluginProcessor.h"

namespace
{
    using Processor = QuillfenAudioProcessor;

    // Shades outside the palette's named colours.
    const juce::Colour cautionAmber { 0xffe0a83d };
    // Used for the "SESSION" time; the "CURSOR" time and the status rules set colours of their
    // own.
    const juce::Colour captionText { 0xffa8a8a4 };

    //==========================================================================
    /** The DELIVERY chip's look for one verdict code. */
    struct VerdictLook
    {
        int code;
        const char* word;
        juce::Colour accent;
        const char* tooltip;
    };

    // Searched by code rather than by position, except that lookOf falls back to the second entry,
    // so NOT MEASURED has to stay there when rows are added or moved. The codes of the last three
    // rows have to equal the values of DeliveryVerdict's verdict, which judgeCurrentScope casts
    // straight to int.
    const VerdictLook verdictLooks[] {
        { -2, "INCOMPLETE", KestovarGUIPalette::disabledInk,
          "INCOMPLETE: some of this pass was not measured, so no delivery verdict covers it.\n"
          "Start a new pass to measure a complete one." },
        { -1, "NOT MEASURED", KestovarGUIPalette::disabledInk,
          "NOT MEASURED: there is no delivery result for this scope yet.\n"
          "Open the Delivery view to see what has and has not been measured." },
        { 0, "PASS", KestovarGUIPalette::textMuted,
          "PASS: nothing in this pass crossed a delivery threshold.\n"
          "The Session record is kept separately -- an older event cannot make this pass look failed." },
        { 1, "REVIEW", cautionAmber,
          "REVIEW: this pass is close to a delivery threshold.\n"
          "Open the Delivery view for the measurement and the threshold behind it." },
        { 2, "ATTENTION", KestovarGUIPalette::clipWarning,
          "ATTENTION: something in this pass exceeded a delivery threshold.\n"
          "Open the Delivery view for the measurement and the threshold behind it." },
    };

    const char* const noPositionTooltip =
        "Delivery verdict for the current transport pass.\n"
        "This host exposes no transport position, so there is no pass to judge. The Session record is still being "
        "kept -- open the Delivery view to see it.";

    // The reference points into the static table, so callers may hold on to it. An unlisted code
    // such as 7 matches no row and gets the NOT MEASURED look.
    const VerdictLook& lookOf (int code)
    {
        for (const auto& look : verdictLooks)
            if (look.code == code)
                return look;
        return verdictLooks[1];
    }

    //==========================================================================
    /** The live-input chip's caption, lit state and accent in one state. */
    struct LiveInputLook
    {
        const char* caption;
        bool lit;
        juce::Colour accent;
    };

    // Takes a plain int because the processor's state is loaded as one. Only the running state is
    // lit and only the failed state changes the accent; a value outside the cases reads like the
    // off state.
    LiveInputLook liveInputLookOf (int state)
    {
        switch (state)
        {
            case Processor::noDevice:           return { "NO INPUT", false, KestovarGUIPalette::accent };
            case Processor::chooseInput:        return { "CHOOSE INPUT", false, KestovarGUIPalette::accent };
            case Processor::awaitingPermission: return { "LIVE WAITING", false, KestovarGUIPalette::accent };
            case Processor::running:            return { "LIVE INPUT", true, KestovarGUIPalette::accent };
            case Processor::failed:             return { "LIVE FAILED", false, KestovarGUIPalette::clipWarning };
            case Processor::off:
            default:                            return { "LIVE INPUT", false, KestovarGUIPalette::accent };
        }
    }

    const char* const liveInputTooltip =
        "Open or close the hardware input -- measured only, never monitored through the output.";

    //==========================================================================
    const char* const channelNames[] { "STEREO", "LEFT", "RIGHT", "MID", "SIDE" };

    // The escaped bytes are UTF-8, so they go through fromUTF8; juce::String's plain char
    // constructor is meant for ASCII text.
    juce::String separator() { return juce::String::fromUTF8 (" \xc2\xb7 "); }

    /** Assigns and repaints only on a change. */
    void setCaption (ChipButton& chip, const juce::String& caption)
    {
        if (chip.text != caption)
        {
            chip.text = caption;
            chip.repaint();
        }
    }

    void setLit (ChipButton& chip, bool lit)
    {
        if (chip.toggleState != lit)
        {
            chip.toggleState = lit;
            chip.repaint();
        }
    }

    void setAccent (ChipButton& chip, juce::Colour accent)
    {
        if (chip.accentColour != accent)
        {
            chip.accentColour = accent;
            chip.repaint();
        }
    }

    void setDescriptionIfChanged (juce::Component& component, const juce::String& description)
    {
        if (component.getDescription() != description)
            component.setDescription (description);
    }

    void setTooltipIfChanged (juce::SettableTooltipClient& client, const juce::String& tooltip)
    {
        if (client.getTooltip() != tooltip)
            client.setTooltip (tooltip);
    }
}

//==============================================================================
juce::String StatusBar::verdictWord (int verdictCode)
{
    return lookOf (verdictCode).word;
}

juce::String StatusBar::bandEdgeText (float hz)
{
    // The comparison uses the unrounded value, so an edge just under the limit stays in plain
    // hertz; 250.4 gives "250".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz));
    // The unit is chosen from the unrounded value: 999.7 Hz reads 1000.
    const double kHz = (double) hz / 1000.0;
    // The number of decimals also follows the unrounded value: 1500 gives "1.50k" and 12500 gives
    // "12.5k", while 9999 still takes two decimals and rounds up to "10.00k".
    return juce::String (kHz, hz < 10000.0f ? 2 : 1) + "k";
}

//==============================================================================
void StatusBar::refresh()
{
    // The steps build on each other. refreshSelectedSource sets showingFile and the analyzer reads
    // set hostPositionAvailable, both of which judgeCurrentScope needs; refreshSoloChips sets
    // soloActive, which the status text and the tint need. The repaint comparison comes after
    // buildPaintedTexts, since it compares the finished texts with those shown before.
    refreshSourceAvailability();
    if (standalone)
        refreshLiveInputChip();
    refreshSelectedSource();

    const auto& analyzer = processor.liveAnalyzer;
    // Without a valid session window the time falls back to zero instead of showing the figures of
    // a window that no longer counts.
    sessionSeconds = analyzer.sessionWindowIsValid() ? analyzer.sessionWindow.snapshot (analyzer.getSampleRate()).elapsedSeconds
                                                     : 0.0;
    hostPositionAvailable = analyzer.hostPositionAvailable.load();
    measurementWindowComplete = analyzer.loudness.isCapacityReached();
    offlineRender = analyzer.offlineRender.load();

    refreshSoloChips();
    presentVerdict (judgeCurrentScope());
    buildPaintedTexts();

    repaintChangedTexts();
    refreshFocusRings();
}

void StatusBar::repaintChangedTexts()
{
    // The tint covers the whole row; the time and the status text repaint alone, within the
    // row's interior (their one line of text is centred in it).
    const auto interior = interiorArea();
    // The whole bounds, not the interior, because paint changes the outline's colour along with
    // the fill when soloActive flips.
    backgroundRegion.repaintIfChanged (*this, soloActive, getLocalBounds());
    // Clipping to the interior lets paint take its plain whole-pixel fill when nothing else is
    // being repainted; an area reaching the outline would make it draw the rounded shape again.
    // The font flag is always false here because paint draws the time in labelFont.
    timeRegion.repaintIfChanged (*this, { timeText, timeColour.getARGB(), false },
                                 pixelsAround (timeTextArea()).getIntersection (interior));
    // The font is part of the compared state, so a change between the label and solo fonts
    // repaints even if text and colour stay equal. An empty status area is passed on as an empty
    // rectangle, as paint draws no status text then.
    statusRegion.repaintIfChanged (*this, { statusText, statusColour.getARGB(), statusFont == soloFont },
                                   statusTextBounds.isEmpty() ? juce::Rectangle<int>()
                                                              : pixelsAround (statusTextBounds).getIntersection (interior));
}

void StatusBar::refreshSourceAvailability()
{
    const auto* session = processor.fileSessionAt (processor.currentSession);
    // A session that exists but has not been analysed leaves FILE disabled, just like an absent
    // one.
    const bool fileAvailable = session != nullptr && session->isAnalysed();

    // Index 1 is the FILE segment. Growing the list first makes the access below valid, and the
    // added entries start as enabled.
    if (sourceBar.disabledItems.size() < 2)
        sourceBar.disabledItems.resize (2, false);
    // The flag means disabled, so being equal to fileAvailable is the stale case: with an analysed
    // file (true) and the segment still disabled (true), it is turned to false and the bar
    // repaints. When the two differ the bar is already right.
    if (sourceBar.disabledItems[1] == fileAvailable)
    {
        sourceBar.disabledItems[1] = ! fileAvailable;
        sourceBar.repaint();
    }
}

void StatusBar::refreshLiveInputChip()
{
    // The state is loaded once, so caption, lit state and accent belong to the same state even if
    // it changes during the refresh.
    const auto look = liveInputLookOf (processor.liveInputState.load());
    setCaption (liveInputChip, look.caption);
    setLit (liveInputChip, look.lit);
    setAccent (liveInputChip, look.accent);
    setDescriptionIfChanged (liveInputChip, look.caption);
    // A detail text from the processor takes precedence; the general explanation appears only
    // while there is none.
    setTooltipIfChanged (liveInputChip, processor.liveInputDetail.isNotEmpty() ? processor.liveInputDetail
                                                                               : juce::String (liveInputTooltip));
}

void StatusBar::refreshSelectedSource()
{
    // Set from the processor's source alone, regardless of whether the FILE segment is enabled.
    // The verdict, the time and the status rules later in the refresh all branch on it.
    showingFile = processor.analysisSource == (int) Processor::AnalysisSource::file;

    // Keeps the index within the bar's items: with two items a file source gives min(1, 1) = 1,
    // with one item min(0, 1) = 0. The inner maximum stops an empty bar from yielding -1.
    const int index = juce::jmin (juce::jmax (sourceBar.items.size() - 1, 0), showingFile ? 1 : 0);
    if (sourceBar.selectedIndex != index)
    {
        sourceBar.selectedIndex = index;
        // Follows the assignment so that the description is updated with the new index already in
        // place.
        sourceBar.updateAccessibleDescription();
        sourceBar.repaint();
    }
}

void StatusBar::refreshSoloChips()
{
    const int channel = processor.auditionPath.channelSolo.load();
    const bool band = processor.auditionPath.bandSolo.load();

    const auto channels = channelChips();
    // The position in channelChips() is compared with the solo value itself, so the two orders
    // must match. At most one channel chip is lit, and a value outside the range lights none.
    for (int c = 0; c < (int) channels.size(); ++c)
        setLit (*channels[(size_t) c], channel == c);
    setLit (bandChip, band);

    // Plain stereo counts as no solo, but stereo with the band solo on still does.
    soloActive = channel != AuditionPath::stereo || band;
    // The chip renews its accessibility handler when the flag changes, so that the press
    // action follows.
    clearSoloChip.setEnabledFlag (soloActive);
    // CLEAR SOLO is an action rather than a state, so it is kept unlit; whether it can be used
    // shows in the enabled flag.
    setLit (clearSoloChip, false);
}

int StatusBar::judgeCurrentScope() const
{
    using kestovar::DeliveryVerdict;
    using kestovar::MonoFoldEvidence;

    // The file branch returns before any live data is read, so a file's verdict does not depend on
    // the host's transport position.
    if (showingFile)
    {
        const auto* session = processor.fileSessionAt (processor.currentSession);
        const auto* result = session != nullptr ? session->trustedResult() : nullptr;
        // Covers both an absent session and one without a trusted result.
        if (result == nullptr)
            return verdictNotMeasured;
        return (int) DeliveryVerdict::evaluate (result->delivery, result->monoFold, MonoFoldEvidence::file).verdict;
    }

    // A pending reset leaves the empty pass, which judges INCOMPLETE.
    const auto& analyzer = processor.liveAnalyzer;
    const auto pass = analyzer.passWindowIsValid() ? analyzer.passWindow.snapshot (analyzer.getSampleRate())
                                                   : kestovar::DeliverySnapshot {};
    if (! hostPositionAvailable)
        return verdictNotMeasured;
    // The mono-fold evidence is taken from the pass scope to match the pass snapshot it is judged
    // with.
    const auto& monoFold = processor.liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass];
    return (int) DeliveryVerdict::evaluate (pass, monoFold, MonoFoldEvidence::live).verdict;
}

void StatusBar::presentVerdict (int verdictCode)
{
    // For an unknown code the word, accent and tooltip come from the fallback row, while
    // deliveryVerdict keeps the code as given.
    const auto& look = lookOf (verdictCode);
    deliveryVerdict = verdictCode;
    deliveryVerdictText = look.word;

    setCaption (deliveryChip, "DELIVERY" + separator() + deliveryVerdictText);
    setAccent (deliveryChip, look.accent);
    // PASS alone leaves the chip unlit. The negative codes light it too, in the accent of their
    // table row.
    setLit (deliveryChip, verdictCode != 0);
    setTooltipIfChanged (deliveryChip, hostPositionAvailable ? look.tooltip : noPositionTooltip);
    setDescriptionIfChanged (deliveryChip, deliveryVerdictText);
}

void StatusBar::buildPaintedTexts()
{
    if (showingFile)
    {
        // An absent batch or AAC-preview session shows slot D's cursor.
        const auto* session = processor.fileSessionAt (processor.currentSession);
        const double cursorSeconds = session != nullptr ? session->cursorSeconds : processor.fileSessions[3].cursorSeconds;
        timeText = "CURSOR " + Theme::transportTime (cursorSeconds);
        timeColour = KestovarGUIPalette::brandPink;
    }
    else
    {
        // Live time is the session's elapsed time from refresh, not the length of the pass that
        // the verdict describes.
        timeText = "SESSION " + Theme::mmss (sessionSeconds);
        timeColour = captionText;
    }

    // Font and text are cleared first, so no earlier solo font or message remains when none of the
    // rules below applies. The colour may then keep its old value, which does not show with an
    // empty text.
    statusFont = labelFont;
    statusText = {};

    const int liveState = processor.liveInputState.load();
    const auto& headline = processor.liveInputHeadline;
    // The first matching rule wins: live-input prompts, live-input errors, a full measurement
    // window, an offline render, then the solo. A lit solo can therefore be hidden behind an
    // earlier message, while the row's tint still shows it.
    if (standalone && (liveState == Processor::chooseInput || liveState == Processor::awaitingPermission))
    {
        // Drawn even when empty: the area then stays blank.
        statusText = headline;
        statusColour = KestovarGUIPalette::accent;
    }
    else if (standalone && headline.isNotEmpty() && (liveState == Processor::noDevice || liveState == Processor::failed))
    {
        statusText = headline;
        statusColour = KestovarGUIPalette::clipWarning;
    }
    else if (measurementWindowComplete && ! showingFile)
    {
        statusText = "MEASUREMENT WINDOW COMPLETE" + separator() + "RESET TO BEGIN A NEW ONE";
        statusColour = cautionAmber;
    }
    else if (offlineRender && ! showingFile)
    {
        statusText = "OFFLINE RENDER";
        statusColour = cautionAmber;
    }
    else if (soloActive)
    {
        const int channel = processor.auditionPath.channelSolo.load();
        const auto& path = processor.auditionPath;
        // The range check guards the array index; a value outside the five names reads as STEREO.
        // With MID selected and a band from 200 to 2000 Hz, the finished text is "SOLO · MID BAND
        // · 200 Hz–2.00k Hz".
        statusText = "SOLO" + separator() + (juce::isPositiveAndBelow (channel, (int) std::size (channelNames))
                                                 ? channelNames[channel] : channelNames[0]);
        if (path.bandSolo.load())
            statusText << " BAND" << separator() << bandEdgeText (path.bandLowHz.load()) << " Hz"
                       << juce::String::fromUTF8 ("\xe2\x80\x93") << bandEdgeText (path.bandHighHz.load()) << " Hz";
        statusColour = KestovarGUIPalette::brandPink;
        statusFont = soloFont;
    }
}

void StatusBar::refreshFocusRings()
{
    for (auto* chip : { &stereoChip, &leftChip, &rightChip, &midChip, &sideChip, &bandChip, &clearSoloChip,
                        &resetSessionChip, &deliveryChip })
        KestovarGUI::refreshFocusRing (*chip);
    // The live-input chip is left out of the list above because the row has it only in the
    // standalone application.
    if (standalone)
        KestovarGUI::refreshFocusRing (liveInputChip);
    KestovarGUI::refreshFocusRing (sourceBar);
}
