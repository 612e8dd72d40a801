/*
 * Draws the reference view from scratch on every paint: the rounded frame first, then the face
 * that currentFace reports. The drawing methods take their rectangles from the layout functions
 * and their values from the text functions, so they hold little more than inks, fonts and
 * captions. Painting changes no state but tipZones, which is emptied at the start and filled again
 * by the ready face. takeDrawn records the same values from the same functions, and the two must
 * be changed together: a value drawn here but not recorded there would cause no repaint when it
 * changes.
 */
#include "gui/views/FileView.h"
#include "gui/views/ViewText.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"

#include <algorithm>

namespace
{
    // The view's own card: darker than a panel, with a softer outline.
    const juce::Colour cardFill { 0xff070707 };
    const juce::Colour cardOutline { 0xff1e1e1e };
    constexpr float cardCorner = 3.0f;

    // Inks: captions in the brand colour, facts in the primary text colour, scan facts and
    // everything secondary quieter.
    const juce::Colour cardCaptionInk { KestovarGUIPalette::brandPink };
    const juce::Colour factInk { KestovarGUIPalette::textPrimary };
    const juce::Colour scanInk { Readout::captionColour };
    const juce::Colour cardQuietInk { 0xff8a8a86 };
    const juce::Colour failureInk { KestovarGUIPalette::clipWarning };
    const juce::Colour trackFill { 0xff1e1e1e };
    constexpr float trackCorner = 3.0f;

    // Text sizes.
    constexpr float cardTitleFontHeight = 10.0f;
    constexpr float cardLineFontHeight = 12.0f;
    constexpr float cardHintFontHeight = 10.0f;
    constexpr int cardHintMaximumLines = 3;
    constexpr float cardCaptionFontHeight = 9.0f;
    constexpr float progressNameFontHeight = 12.0f;
    constexpr float progressTextFontHeight = 10.0f;
    constexpr float fileNameFontHeight = 17.0f;
    constexpr float factRowTextHeight = 13.0f;
    constexpr float rateNoteFontHeight = 9.5f;
    constexpr float footerFontHeight = 11.5f;

    void drawFact (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& label, const juce::String& value,
                   juce::Colour colour)
    {
        // A row the layout left empty is skipped whole, label and value alike.
        if (! row.isEmpty())
            Readout::row (g, row, label, value, colour, factRowTextHeight);
    }
}

void FileView::paint (juce::Graphics& g)
{
    // The zones belong to the picture about to be drawn. Without this, the BIT DEPTH tip would
    // linger over a face that has no such row. A repaint of a few rows still runs all of paint, so
    // the zone is added again even when its row lies outside the clip.
    tipZones.clear();

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (cardFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cardCorner);
    g.setColour (cardOutline);
    // The half-pixel inset centres the 1 px stroke on whole pixels, which keeps the line sharp and
    // inside the bounds. The lower limit of 0 keeps the size from going negative in a view
    // narrower or lower than 1 px.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), cardCorner, 1.0f);

    // One reading of the status word decides the face; the result is read only for a ready
    // word that vouches for it.
    const auto face = currentFace();
    // This can be null, since currentFace counts an absent session as idle; hence the null tests
    // in the cases below.
    const auto* session = processor.fileSessionAt (processor.currentSession);

    switch (face)
    {
        case Face::idle:
        case Face::failed:
            // The reason is asked for only on a failed face with a session. Otherwise it is empty,
            // and cardTexts gets no reason to show.
            drawCard (g, face == Face::failed, face == Face::failed && session != nullptr ? session->analysis.failureSentence() : juce::String());
            break;
        case Face::analysing:
            if (session != nullptr)
                drawProgress (g, session->analysis);
            break;
        case Face::ready:
            if (session != nullptr)
                drawReady (g, session->analysis);
            break;
        case Face::unconfirmed:
        default:
            break;
    }
}

void FileView::drawCard (juce::Graphics& g, bool failed, const juce::String& reason) const
{
    const auto layout = cardLayout ((float) getWidth(), (float) getHeight());
    const auto texts = cardTexts (failed, reason);

    ViewText::drawLine (g, texts.title, layout.title, Theme::label (cardTitleFontHeight), failed ? failureInk : cardCaptionInk,
              juce::Justification::centred);
    ViewText::drawLine (g, texts.line, layout.line, ViewText::regular (cardLineFontHeight), factInk, juce::Justification::centred);

    if (! layout.hint.isEmpty())
    {
        g.setFont (ViewText::regular (cardHintFontHeight));
        g.setColour (cardQuietInk);
        // A least horizontal scale of 1 keeps the letters from being squeezed: a long hint wraps
        // to at most three lines instead.
        g.drawFittedText (texts.hint, layout.hint.toNearestInt(), juce::Justification::centredTop,
                          cardHintMaximumLines, 1.0f);
    }
}

void FileView::drawProgress (juce::Graphics& g, const FileAnalysis& analysis) const
{
    const auto layout = progressLayout ((float) getWidth(), (float) getHeight());
    // Read once, so that the bar and the percentage below it show the same value even if the
    // analysis moves on meanwhile. Relaxed order is enough because no other data is read on the
    // strength of this number.
    const float progress = analysis.progress.load (std::memory_order_relaxed);

    ViewText::drawLine (g, "ANALYZING", layout.caption, Theme::label (cardCaptionFontHeight), cardCaptionInk);
    ViewText::drawLine (g, analysis.fileName, layout.fileName, ViewText::regular (progressNameFontHeight), factInk);

    if (! layout.track.isEmpty())
    {
        g.setColour (trackFill);
        g.fillRoundedRectangle (layout.track, trackCorner);
        g.setColour (cardCaptionInk);
        // The fill is the track's own rectangle with a scaled width: a progress of 0.37 on a 200
        // px track fills 74 px. The clamp keeps a value outside 0 to 1 from drawing past the track
        // or with a negative width.
        g.fillRoundedRectangle (layout.track.withWidth (layout.track.getWidth() * std::clamp (progress, 0.0f, 1.0f)),
                                trackCorner);
    }

    ViewText::drawLine (g, progressText (progress), layout.text, ViewText::regular (progressTextFontHeight), cardQuietInk);
}

// To be called only for Face::ready, because the result's plain fields are read here without any
// check of the status word.
void FileView::drawReady (juce::Graphics& g, const FileAnalysis& analysis) const
{
    const auto layout = readyLayout ((float) getWidth(), (float) getHeight());
    const auto& result = analysis.result;

    ViewText::drawLine (g, "FILE", layout.fileCaption, Theme::label (cardCaptionFontHeight), cardCaptionInk);
    // A result that carries no name falls back on the name stored with the analysis.
    ViewText::drawLine (g, result.fileName.isNotEmpty() ? result.fileName : analysis.fileName, layout.fileName,
              ViewText::regular (fileNameFontHeight), factInk);

    ViewText::drawLine (g, "IDENTITY", layout.identityHeader, Theme::label (cardCaptionFontHeight), cardQuietInk);
    ViewText::drawLine (g, "SCAN", layout.scanHeader, Theme::label (cardCaptionFontHeight), cardQuietInk);

    drawFact (g, layout.identityRows[0], "DURATION", Theme::mmss (result.seconds), factInk);
    drawFact (g, layout.identityRows[1], "SAMPLE RATE", sampleRateText (result.sampleRate), factInk);
    drawFact (g, layout.identityRows[2], "CHANNELS", channelsText (result.numChannels), factInk);
    // A bit depth of 0 or less counts as not known: the row stays blank, and its tip zone is left
    // out with it so that no tip answers over an empty row.
    if (result.bitsPerSample > 0)
    {
        drawFact (g, layout.identityRows[3], "BIT DEPTH", bitDepthText (result.bitsPerSample), factInk);
        tipZones.add (layout.identityRows[3], bitDepthTip());
    }

    drawFact (g, layout.scanRows[0], "ANALYZED IN", scanTimeText (result.scanMilliseconds), scanInk);
    drawFact (g, layout.scanRows[1], "SCAN SPEED", scanSpeedText (result.scanSpeed), scanInk);

    const auto& playback = processor.filePlaybackEngine;
    const double fileRate = playback.fileRate.load (std::memory_order_relaxed);
    const double deviceRate = playback.deviceRate;
    // The test and the text use the same two local values, so the row cannot show a rate other
    // than the one that was judged.
    if (auditionConverts (fileRate, deviceRate))
    {
        drawFact (g, layout.scanRows[2], "AUDITION RATE", auditionRateText (fileRate, deviceRate), cardQuietInk);
        ViewText::drawLine (g, auditionNoteText(), layout.rateNote, ViewText::regular (rateNoteFontHeight), cardQuietInk);
    }

    ViewText::drawLine (g, footerText(), layout.footer, ViewText::regular (footerFontHeight), cardQuietInk);
}
