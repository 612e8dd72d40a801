// FileView: the record of what paint draws, and the rows a refresh asks to repaint when it
// changed.
#include "gui/views/FileView.h"

#include "gui/kit/Theme.h"

// The ready facts are kept as the texts on screen, so a change too small to alter a text compares
// equal and asks for no repaint. Fields of the other faces keep their defaults, so two records of
// the same face differ just in what that face shows.
FileView::Drawn FileView::takeDrawn() const
{
    // The texts are those paint draws, from the same reading of the session.
    Drawn d;
    d.width = getWidth();
    d.height = getHeight();
    d.face = currentFace();

    const auto* session = processor.fileSessionAt (processor.currentSession);
    if (session == nullptr)
        return d;

    const auto& analysis = session->analysis;
    if (d.face == Face::analysing)
    {
        d.fileName = analysis.fileName;
        d.progress = analysis.progress.load (std::memory_order_relaxed);
    }
    else if (d.face == Face::ready)
    {
        const auto& result = analysis.result;
        // The same fallback as in drawReady; the two must stay alike, or a record would name
        // something other than what is drawn.
        d.name = result.fileName.isNotEmpty() ? result.fileName : analysis.fileName;
        d.identity = { Theme::mmss (result.seconds), sampleRateText (result.sampleRate), channelsText (result.numChannels),
                       result.bitsPerSample > 0 ? bitDepthText (result.bitsPerSample) : juce::String() };
        d.scan = { scanTimeText (result.scanMilliseconds), scanSpeedText (result.scanSpeed) };

        const auto& playback = processor.filePlaybackEngine;
        const double fileRate = playback.fileRate.load (std::memory_order_relaxed);
        if (auditionConverts (fileRate, playback.deviceRate))
            d.auditionRate = auditionRateText (fileRate, playback.deviceRate);
        d.footer = footerText();
    }
    return d;
}

// Past the first test both records share one size and face, so the layout built from `now` also
// covers where the old text stands, and a repainted row loses its old text as the new one is
// drawn.
void FileView::addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const
{
    // Another size moves the rows and another face replaces them, so row areas could not cover
    // what was drawn before.
    if (before.width != now.width || before.height != now.height || before.face != now.face)
    {
        areas.add (getLocalBounds());
        return;
    }

    // Every row's text stays inside the row: its pixels alone are asked for.
    const auto row = [&areas] (juce::Rectangle<float> area) { areas.add (area.getSmallestIntegerContainer()); };
    const auto width = (float) now.width, height = (float) now.height;

    if (now.face == Face::analysing)
    {
        const auto layout = progressLayout (width, height);
        if (before.fileName != now.fileName)
            row (layout.fileName);
        // The track and the percentage come from the same number, so they are asked for together.
        if (before.progress != now.progress)
        {
            row (layout.track);
            row (layout.text);
        }
        return;
    }

    if (now.face != Face::ready)
        return;

    const auto layout = readyLayout (width, height);
    if (before.name != now.name)
        row (layout.fileName);
    // A missing bit depth is an empty text here, so the fourth row is also repainted when it
    // appears or goes away.
    for (size_t i = 0; i < now.identity.size(); ++i)
        if (before.identity[i] != now.identity[i])
            row (layout.identityRows[i]);
    for (size_t i = 0; i < now.scan.size(); ++i)
        if (before.scan[i] != now.scan[i])
            row (layout.scanRows[i]);
    // The audition rate is the third SCAN row although `scan` holds two values. Its note comes and
    // goes with it, so both areas are asked for.
    if (before.auditionRate != now.auditionRate)
    {
        row (layout.scanRows[2]);
        row (layout.rateNote);
    }
    if (before.footer != now.footer)
        row (layout.footer);
}

void FileView::repaintIfChanged()
{
    auto now = takeDrawn();
    // The record is given up by the move and must not be read after this call.
    changedAreas.requestChanges (*this, lastRequest, lastRequestValid, std::move (now),
                                 [this] (const Drawn& before, const Drawn& after, ChangedAreas& areas)
                                 { addChangedAreas (before, after, areas); });
}
