/*
 * Asks what to do about a file whose rate the output device is not running at, and carries out the
 * answer. askAbout comes first: it stores the slot, both rates and whether the device can switch.
 * The card's height, rows and USE button follow from those fields, and the three button handlers
 * hide the card and act on the same slot and rate.
 */
#include "gui/editor/RateMismatchOverlay.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

#include <cmath>

namespace
{
    // Rows taken from the top of the column under the title.
    constexpr float gapBeforeRates = 6.0f;
    constexpr float rateRowHeight = 15.0f;
    constexpr float gapBeforeNotes = 8.0f;
    constexpr float labelWidth = 58.0f;
    constexpr float rateLabelFontHeight = 9.0f;
    constexpr float valueFontHeight = 12.0f;
    constexpr float warningFontHeight = 9.0f;

    constexpr double kHzRoundingTolerance = 0.05;
}

RateMismatchOverlay::RateMismatchOverlay (QuillfenAudioProcessor& processorToAsk)
    : processor (processorToAsk)
{
    continueButton.text = "CONTINUE";
    cancelButton.text = "CANCEL";
    // The USE button gets its text in askAbout, since it names the file's rate.
    useRateButton.onClick = [this] { useFileRate(); };
    continueButton.onClick = [this] { continueConverting(); };
    cancelButton.onClick = [this] { cancel(); };
    OverlayFrame::prepare (*this, { &useRateButton, &continueButton, &cancelButton });
}

RateMismatchOverlay::~RateMismatchOverlay() = default;

juce::String RateMismatchOverlay::kHzText (double rateHz)
{
    const double k = rateHz / 1000.0;
    // 44100 Hz gives 44.1, which is 0.1 from 44 and prints as "44.1 kHz"; 47999 Hz gives 47.999,
    // which is 0.001 from 48 and prints as "48 kHz". The tolerance is half of the last printed
    // decimal, so text such as "48.0 kHz" is avoided.
    const double whole = std::round (k); // halves away from zero
    const juce::String number = std::abs (k - whole) < kHzRoundingTolerance ? juce::String ((juce::int64) whole)
                                                                            : juce::String (k, 1);
    return number + " kHz";
}

OverlayFrame::CardSize RateMismatchOverlay::cardSize() const noexcept
{
    return { maximumCardWidth, canSwitchRate ? cardHeightWithSwitch : cardHeightWithoutSwitch };
}

// Does not compare the two rates with each other: it shows the card for any two positive rates, so
// the caller decides whether there is a mismatch to ask about.
bool RateMismatchOverlay::askAbout (int slotToAsk)
{
    slot = slotToAsk;

    // The batch and AAC sessions count only while the processor returns one for them. Any other
    // index leaves the session null, which gives a file rate of 0 and ends in the false return
    // below.
    const bool sessionExists = QuillfenAudioProcessor::isSlot (slot)
                            || ((slot == QuillfenAudioProcessor::batchSessionIndex || slot == QuillfenAudioProcessor::aacSessionIndex) && processor.fileSessionAt (slot) != nullptr);
    const auto* session = sessionExists ? processor.fileSessionAt (slot) : nullptr;
    fileRate = session != nullptr && session->isAnalysed() ? session->analysis.result.sampleRate : 0.0;
    deviceRate = juce::jmax (0.0, processor.getSampleRate());

    // Written as a negated "greater than" so that a NaN rate is refused too; a test for "<= 0"
    // would let it through.
    if (! (fileRate > 0.0) || ! (deviceRate > 0.0))
        return false;

    // Cleared for each question and settled before the card is shown, because cardSize and
    // textRows depend on it. Without a switch callback it stays false, whatever rates are listed.
    // For a 44100 Hz file an offered 44100.4 matches, but 44100.5 does not.
    canSwitchRate = false;
    if (processor.switchDeviceSampleRate)
        for (const double offered : processor.availableSampleRates)
            if (std::abs (offered - fileRate) < rateMatchToleranceHz)
                canSwitchRate = true;

    useRateButton.setVisible (canSwitchRate);
    if (canSwitchRate)
    {
        useRateButton.text = "USE " + kHzText (fileRate) + " OUTPUT";
        useRateButton.setTooltip ("Reopen the audio device at " + kHzText (fileRate)
                                  + " so this file plays at its own rate. Your input device is left as it is.");
    }
    continueButton.setTooltip ("Keep the output at " + kHzText (deviceRate)
                               + ". The file is converted for audition, and the realtime LEVEL and TRUE PK describe the converted signal.");
    cancelButton.setTooltip ("Discard this file from the slot. Nothing else in the session changes.");

    OverlayFrame::show (*this);
    return true;
}

std::vector<OverlayFrame::TextRow> RateMismatchOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize());
    std::vector<OverlayFrame::TextRow> rows { OverlayFrame::titleRow (card, "SAMPLE RATE MISMATCH") };

    // The column under the title, down to the button row; each row takes what is left.
    auto column = OverlayFrame::contentColumn (card)
                      .withTrimmedTop (OverlayFrame::titleTop + OverlayFrame::titleHeight)
                      .withTrimmedBottom ((float) (OverlayFrame::buttonRowHeight + OverlayFrame::buttonRowBottomGap));

    // Each removeFrom call shrinks the rectangle it is called on, so the order matters: the label
    // takes the left 58 px first and the value gets what remains of the row.
    const auto addRateRow = [&] (const juce::String& label, double rate, juce::Colour valueColour)
    {
        auto row = column.removeFromTop (rateRowHeight);
        rows.push_back ({ row.removeFromLeft (labelWidth), Theme::label (rateLabelFontHeight), OverlayFrame::explanationColour, label });
        rows.push_back ({ row, Theme::numeric (valueFontHeight), valueColour, kHzText (rate) });
    };
    const auto addNote = [&] (juce::Font font, juce::Colour colour, const juce::String& text)
    {
        rows.push_back ({ column.removeFromTop (OverlayFrame::noteHeight), std::move (font), colour, text });
    };

    // The gaps and the two rate rows take 6 + 15 + 15 + 8 px, so the first note starts 44 px below
    // the title.
    column.removeFromTop (gapBeforeRates);
    addRateRow ("FILE", fileRate, KestovarGUIPalette::brandPink);
    addRateRow ("OUTPUT", deviceRate, KestovarGUIPalette::textPrimary);
    column.removeFromTop (gapBeforeNotes);
    addNote (Fonts::get().regular (OverlayFrame::noteFontHeight), OverlayFrame::explanationColour,
             "Converted for audition. Realtime LEVEL and TRUE PK describe");
    addNote (Fonts::get().regular (OverlayFrame::noteFontHeight), OverlayFrame::explanationColour,
             "the converted signal; the file's own analysis is unchanged.");
    // This extra note goes with the taller of the two cards that cardSize chooses between.
    if (! canSwitchRate)
        addNote (Theme::label (warningFontHeight), KestovarGUIPalette::textMuted,
                 "This device does not offer " + kHzText (fileRate) + ".");
    return rows;
}

void RateMismatchOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize());
    OverlayFrame::paintRows (g, textRows());
}

void RateMismatchOverlay::resized()
{
    OverlayFrame::layOutFromLeft (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize()),
                                  { { &useRateButton, minimumUseButtonWidth },
                                    { &continueButton, minimumButtonWidth },
                                    { &cancelButton, minimumButtonWidth } });
}

// Only numbered slots are marked; the batch and AAC sessions return early, before `slot` is used
// as an index into fileSessions. The mark is the analysis's id, so it belongs to that analysis and
// not to the slot as such.
void RateMismatchOverlay::markAsked()
{
    if (! QuillfenAudioProcessor::isSlot (slot))
        return;
    auto& session = processor.fileSessions[(size_t) slot];
    session.rateCheckedAnalysisId = session.analysis.publication().analysisId;
}

void RateMismatchOverlay::useFileRate()
{
    setVisible (false);
    // The callback is tested again before the call because it may be unset.
    if (processor.switchDeviceSampleRate)
        processor.switchDeviceSampleRate (fileRate); // a refused rate still counts as asked
    markAsked();
}

void RateMismatchOverlay::continueConverting()
{
    setVisible (false);
    markAsked();
}

void RateMismatchOverlay::cancel()
{
    setVisible (false);
    // The discarding is left to the processor, which is given the slot stored by the last
    // askAbout.
    processor.abortRateMismatchedLoad (slot);
}
