/*
 * Decides which face the reference view shows, where its parts lie and what its texts say.
 * currentFace weighs the published phase against the stored result, and placeControls uses the
 * answer to place and show one button or neither; both resized and refresh go through it, since a
 * face can change without a resize. Either button opens the picker, whose answer reaches the
 * processor through pickerFinished. The layout and text helpers work from their arguments alone,
 * while footerText reads the live input's state and session time.
 */
#include "gui/views/FileView.h"

#include "gui/views/ViewText.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "processor/FileAnalysis.h"
#include "processor/FileChooserPolicy.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Content sits 18 px in from the sides and 16 px in from the top and the bottom.
    constexpr float contentLeft = 18.0f;
    constexpr float contentTop = 16.0f;
    // Twice contentLeft; the two must change together or the content is no longer centred.
    // verticalMargins is tied to contentTop in the same way.
    constexpr float horizontalMargins = 36.0f;
    constexpr float verticalMargins = 32.0f;

    // The idle and failed card, centred in the content.
    constexpr float cardMaximumWidth = 460.0f;
    // Equal to cardHintTop plus cardHintHeight, 94 + 36, so the hint ends at the card's lower
    // edge. Moving the hint means changing this too, as the vertical centring uses it.
    constexpr float cardNominalHeight = 130.0f;
    constexpr float cardTitleHeight = 18.0f;
    constexpr float cardLineTop = 26.0f;
    constexpr float cardLineHeight = 20.0f;
    // The line above ends at 26 + 20 = 46, which leaves 10 px before the button; the button ends
    // at 82, 12 px above the hint.
    constexpr float cardButtonTop = 56.0f;
    constexpr float cardHintTop = 94.0f;
    constexpr float cardHintHeight = 36.0f;
    constexpr float chooseButtonWidth = 132.0f;
    constexpr float chooseButtonHeight = 26.0f;
    constexpr float chooseButtonFontHeight = 9.5f;

    // Rows shared by the analysing and the ready faces.
    constexpr float captionRowHeight = 14.0f;

    // The analysing face.
    constexpr float progressGap = 10.0f;
    constexpr float progressNameHeight = 18.0f;
    constexpr float progressTrackMaximumWidth = 420.0f;
    constexpr float progressTrackHeight = 8.0f;
    constexpr float progressTextHeight = 16.0f;

    // The ready face: caption, name row (with REPLACE FILE at its right end), two columns of
    // rows, footer.
    constexpr float nameGap = 8.0f;
    constexpr float nameRowHeight = 26.0f;
    // The button's 116 px plus a 12 px gap, so the file name stops short of REPLACE FILE.
    constexpr float nameRowButtonRoom = 128.0f;
    constexpr float replaceButtonWidth = 116.0f;
    constexpr float replaceButtonHeight = 22.0f;
    constexpr float replaceButtonFontHeight = 9.0f;
    constexpr float sectionGap = 16.0f;
    // The header and its gap use 18 of this, leaving 112 for fact rows of 22, enough for five.
    constexpr float sectionHeight = 130.0f;
    // Two full columns and the gap need 340 + 40 + 340 = 720 px of content, which is a view 756 px
    // wide. In anything narrower the right column shrinks first.
    constexpr float columnWidth = 340.0f;
    constexpr float columnGap = 40.0f;
    constexpr float sectionHeaderHeight = 12.0f;
    constexpr float headerGap = 6.0f;
    constexpr float factRowHeight = 22.0f;
    constexpr float rateNoteDrop = 2.0f;
    constexpr float rateNoteHeight = 14.0f;
    constexpr float footerGap = 18.0f;
    constexpr float footerHeight = 20.0f;

    // A monitoring rate counts as different from the file's beyond this.
    constexpr double sameRateToleranceHz = 1.0e-6;

    /** Rows stacked down from `top`: each takes what it asks for, or what is left of
        `available`, never less than nothing. */
    struct RowStack
    {
        // The y where the next row starts, in the coordinates of the view.
        float top;
        // The height still free below top; take lowers it by exactly what it adds to top.
        float rest;

        // Also called on its own to leave a gap. With 10 px left, a request for 14 gets 10 and
        // every later one gets 0, so rows that do not fit collapse instead of running past the
        // bottom.
        float take (float wanted)
        {
            const float height = std::max (std::min (rest, wanted), 0.0f);
            top += height;
            rest -= height;
            return height;
        }

        juce::Rectangle<float> row (float x, float width, float wanted)
        {
            // Read before take moves top down, as the row starts at the old position.
            const float y = top;
            return { x, y, std::max (width, 0.0f), take (wanted) };
        }
    };

    // Clamped at zero, so a view narrower than its margins, such as one not yet sized, gives empty
    // rows rather than negative widths.
    float contentWidth (float width) { return std::max (width - horizontalMargins, 0.0f); }
    float contentHeight (float height) { return std::max (height - verticalMargins, 0.0f); }
}

FileView::FileView (QuillfenAudioProcessor& p)
    : processor (p)
{
    setComponentID ("file-view");

    chooseButton.text = "CHOOSE FILE";
    chooseButton.fontHeight = chooseButtonFontHeight;
    chooseButton.setTooltip ("Choose a WAV, AIFF, FLAC or MP3 to analyze at its own sample rate, without touching the "
                             "live session.");
    // Capturing this is sound because the button is a member and goes away with the view.
    chooseButton.onClick = [this] { openPicker(); };

    replaceButton.text = "REPLACE FILE";
    replaceButton.fontHeight = replaceButtonFontHeight;
    replaceButton.setTooltip ("Analyze a different file; the current analysis is discarded and the live session is "
                              "untouched.");
    replaceButton.onClick = [this] { openPicker(); };

    // addChildComponent leaves both buttons hidden; placeControls shows the right one once the
    // face is known.
    addChildComponent (chooseButton);
    addChildComponent (replaceButton);
    KestovarGUI::nameMembers ({ { &chooseButton, "chooseButton" }, { &replaceButton, "replaceButton" } });
}

FileView::~FileView() = default;

void FileView::resized()
{
    placeControls();
}

juce::String FileView::getViewName() const
{
    return "REFERENCE";
}

// The key differs from the displayed name REFERENCE, so neither can be derived from the other.
juce::String FileView::getViewKey() const
{
    return "analysis";
}

juce::String FileView::getShortViewName() const
{
    return "REFR";
}

juce::String FileView::getViewTooltip() const
{
    return "The loaded reference: what the file is, and what the scan found.\nDrop a WAV, AIFF, FLAC or MP3 anywhere on "
           "the plugin to load one, or use + on the audition row. Choosing which program is shown and heard is that "
           "row; playing and navigating it are on WAVE, beside the waveform they act on.";
}

void FileView::refresh (double)
{
    KestovarGUI::refreshFocusRing (chooseButton);
    KestovarGUI::refreshFocusRing (replaceButton);
    // Runs before the repaint check, so the buttons already match the current face when the view
    // is redrawn.
    placeControls();
    repaintIfChanged();
}

juce::String FileView::getTooltip()
{
    // The zones are in the view's own coordinates, hence the mouse position relative to this
    // component.
    return tipZones.textAt (getMouseXYRelative().toFloat());
}

//==============================================================================
void FileView::openPicker()
{
    const PickerRequest request { "Choose an audio file to analyze", FileAnalysis::wildcardFilter(), pickerFlags };
    // The dialog answers later, perhaps after the view has been deleted. The SafePointer then
    // reads null and the answer is dropped; a captured this would dangle.
    juce::Component::SafePointer<FileView> self (this);
    auto answer = [self] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->pickerFinished (chosen);
    };

    // When launchPicker is set it receives the same request and answer, and no JUCE chooser is
    // created.
    if (launchPicker)
    {
        launchPicker (request, answer);
        return;
    }

    // Held in a member because launchAsync returns at once and the chooser must outlive the call.
    // Opening another one replaces and destroys the previous chooser.
    chooser = std::make_unique<juce::FileChooser> (request.title, juce::File(), request.pattern, FileChooserPolicy::useNativeDialog,
                                                   false, nullptr);
    // getResult is an empty File when the dialog was cancelled, and answer is called in that case
    // too.
    chooser->launchAsync (request.flags, [answer] (const juce::FileChooser& finished) { answer (finished.getResult()); });
}

void FileView::pickerFinished (const juce::File& chosen)
{
    // The file goes on as it came, an empty one included; this view keeps no copy and learns of
    // the outcome through currentFace.
    processor.requestFileAnalysis (chosen);
}

//==============================================================================
FileView::Face FileView::currentFace() const
{
    // No session at the current index reads as idle, the same face as a session with nothing
    // loaded.
    const auto* session = processor.fileSessionAt (processor.currentSession);
    if (session == nullptr)
        return Face::idle;

    const auto& analysis = session->analysis;
    // Taken once, so that the phase and the analysis id compared below belong to the same
    // publication.
    const auto word = analysis.publication();
    switch (word.phase)
    {
        case FileAnalysis::AnalysisPhase::failed:    return Face::failed;
        case FileAnalysis::AnalysisPhase::analysing: return Face::analysing;
        case FileAnalysis::AnalysisPhase::ready:
            // A ready phase alone is not enough: the stored result must exist and carry the same
            // non-zero id. If the word names analysis 7 while the result is still from 6, the face
            // is unconfirmed and shows neither button.
            return word.analysisId != 0 && analysis.result.hasResult && analysis.result.analysisId == word.analysisId
                       ? Face::ready
                       : Face::unconfirmed;
        case FileAnalysis::AnalysisPhase::idle:
        default:                                     return Face::idle;
    }
}

void FileView::placeControls()
{
    const auto face = currentFace();
    const bool onCard = face == Face::idle || face == Face::failed;
    const bool ready = face == Face::ready;
    const auto width = (float) getWidth(), height = (float) getHeight();

    // Bounds are set before visibility below, so a button does not appear at its old place first.
    // A hidden button keeps stale bounds until its face returns.
    if (onCard)
        chooseButton.setBounds (cardLayout (width, height).button);
    if (ready)
        replaceButton.setBounds (readyLayout (width, height).button);

    chooseButton.setVisible (onCard);
    replaceButton.setVisible (ready);
}

//==============================================================================
FileView::CardLayout FileView::cardLayout (float width, float height)
{
    const float contentW = contentWidth (width), contentH = contentHeight (height);
    const float cardWidth = std::min (contentW, cardMaximumWidth);
    // For a view 800 px wide the content is 764 and the card 460, so the card starts at 18 + 152 =
    // 170.
    const float left = contentLeft + (contentW - cardWidth) / 2.0f;
    // The card keeps its full height in a low view and moves up instead: at 132 px the content is
    // 100, and the top is 16 - 15 = 1.
    const float top = contentTop + (contentH - cardNominalHeight) / 2.0f;

    CardLayout layout;
    layout.card = { left, top, cardWidth, cardNominalHeight };
    layout.title = { left, top, cardWidth, cardTitleHeight };
    layout.line = { left, top + cardLineTop, cardWidth, cardLineHeight };
    layout.hint = { left, top + cardHintTop, cardWidth, cardHintHeight };
    // Component bounds are whole pixels, so the centred position is rounded here; the painted
    // parts stay fractional.
    layout.button = juce::Rectangle<float> { left + (cardWidth - chooseButtonWidth) / 2.0f, top + cardButtonTop,
                                             chooseButtonWidth, chooseButtonHeight }.toNearestInt();
    return layout;
}

// The rows and gaps need 86 px of content. With 70 the stack is used up after the track and its
// gap, and the text gets no height.
FileView::ProgressLayout FileView::progressLayout (float width, float height)
{
    const float contentW = contentWidth (width);
    RowStack rows { contentTop, contentHeight (height) };

    ProgressLayout layout;
    layout.caption = rows.row (contentLeft, contentW, captionRowHeight);
    rows.take (progressGap);
    layout.fileName = rows.row (contentLeft, contentW, progressNameHeight);
    rows.take (progressGap);
    // Only the track is capped in width; the caption, name and text use the full content.
    layout.track = rows.row (contentLeft, std::min (contentW, progressTrackMaximumWidth), progressTrackHeight);
    rows.take (progressGap);
    layout.text = rows.row (contentLeft, contentW, progressTextHeight);
    return layout;
}

// The full stack takes 232 px of content, so a view 264 px high shows everything. In a lower one
// the footer is the first to lose height.
FileView::ReadyLayout FileView::readyLayout (float width, float height)
{
    const float contentW = contentWidth (width);
    RowStack rows { contentTop, contentHeight (height) };

    ReadyLayout layout;
    layout.fileCaption = rows.row (contentLeft, contentW, captionRowHeight);
    rows.take (nameGap);
    layout.fileName = rows.row (contentLeft, contentW - std::min (contentW, nameRowButtonRoom), nameRowHeight);

    // REPLACE FILE at the right end of the name row, centred on it.
    const float buttonRoom = std::min (contentW, replaceButtonWidth);
    // With 764 px of content the left edge is 18 + 764 - 116 = 666. When the content is narrower
    // than the button, the button keeps its size and is centred on what there is.
    layout.button = juce::Rectangle<float> { contentLeft + contentW - buttonRoom + (buttonRoom - replaceButtonWidth) / 2.0f,
                                             layout.fileName.getY() + (layout.fileName.getHeight() - replaceButtonHeight) / 2.0f,
                                             replaceButtonWidth, replaceButtonHeight }.toNearestInt();
    rows.take (sectionGap);

    // Saved before the section is taken, as both columns start here and take moves rows.top past
    // them.
    const float sectionTop = rows.top;
    const float section = rows.take (sectionHeight);

    // The left column is served first, then the gap, then the right column. Content of 764 gives
    // 340, 40 and 340; content of 400 gives 340, 40 and 20; content of 350 gives 340, 10 and 0.
    const float leftWidth = std::min (contentW, columnWidth);
    const float gap = std::min (columnGap, contentW - leftWidth);
    const float rightLeft = contentLeft + leftWidth + gap;
    const float rightWidth = std::min (columnWidth, contentW - leftWidth - gap);

    // A separate stack limited to the section's height, so the columns cannot push the footer down
    // or run into it.
    RowStack column { sectionTop, section };
    layout.identityHeader = column.row (contentLeft, leftWidth, sectionHeaderHeight);
    layout.scanHeader = layout.identityHeader.withX (rightLeft).withWidth (std::max (rightWidth, 0.0f));
    column.take (headerGap);

    for (size_t i = 0; i < layout.identityRows.size(); ++i)
    {
        if (i == layout.identityRows.size() - 1)
        {
            // The note under AUDITION RATE starts just inside the fourth row.
            RowStack note { column.top, column.rest };
            // note is a copy of the column stack, so this drop and the note's own height do not
            // shift the row placed next.
            note.take (rateNoteDrop);
            layout.rateNote = note.row (rightLeft, rightWidth, rateNoteHeight);
        }
        layout.identityRows[i] = column.row (contentLeft, leftWidth, factRowHeight);
    }
    // Scan rows borrow y and height from the identity rows, which keeps the columns level. It
    // needs the identity rows finished first, and no more scan rows than identity rows.
    for (size_t i = 0; i < layout.scanRows.size(); ++i)
        layout.scanRows[i] = layout.identityRows[i].withX (rightLeft).withWidth (std::max (rightWidth, 0.0f));

    rows.take (footerGap);
    layout.footer = rows.row (contentLeft, contentW, footerHeight);
    return layout;
}

//==============================================================================
FileView::CardTexts FileView::cardTexts (bool failed, const juce::String& reason)
{
    // A specific reason wins over the general failure text below. Without a failure the reason is
    // ignored.
    if (failed && reason.isNotEmpty())
        return { "COULD NOT ANALYZE", reason,
                 "A file is refused rather than measured when its content is not what its extension says "
                 "or its decoded samples are not numbers." };
    if (failed)
        return { "COULD NOT ANALYZE", "The file could not be read, or is neither mono nor stereo.",
                 "Multichannel files are refused rather than measured on two of their channels." };

    return { "NO REFERENCE LOADED", "Load a reference to view its file analysis.",
             "Drop a WAV, AIFF, FLAC or MP3 anywhere on Quillfen. It is analyzed completely, at its own sample rate, "
             "without touching the live session." };
}

juce::String FileView::progressText (float progress)
{
    // progress is a fraction from 0 to 1, so 0.426 reads 43%.
    return juce::String (juce::roundToInt (100.0f * progress)) + "%" + ViewText::separator()
         + "the live session keeps measuring throughout";
}

juce::String FileView::sampleRateText (double sampleRate)
{
    // One decimal is enough to tell 44.1 from 48.0.
    return Axis::formatFixed (sampleRate / 1000.0, 1) + " kHz";
}

juce::String FileView::channelsText (int numChannels)
{
    if (numChannels == 1)
        return "MONO";
    if (numChannels == 2)
        return "STEREO";
    // Any other count is printed as a number, so 6 reads "6 CH".
    return juce::String (numChannels) + " CH";
}

juce::String FileView::bitDepthText (int bitsPerSample)
{
    return juce::String (bitsPerSample) + "-bit";
}

juce::String FileView::scanTimeText (double scanMilliseconds)
{
    // Rounded to whole milliseconds, so a scan under half a millisecond reads "0 ms".
    return juce::String (juce::roundToInt (scanMilliseconds)) + " ms";
}

juce::String FileView::scanSpeedText (double scanSpeed)
{
    return juce::String (juce::roundToInt (scanSpeed)) + juce::String::fromUTF8 ("\xc3\x97") + " realtime";
}

juce::String FileView::auditionRateText (double fileRate, double deviceRate)
{
    return sampleRateText (fileRate) + juce::String::fromUTF8 (" \xe2\x86\x92 ") + sampleRateText (deviceRate);
}

bool FileView::auditionConverts (double fileRate, double deviceRate)
{
    // A file rate of zero means none is known, so no conversion is claimed. Otherwise 44100
    // against 48000 converts, while a difference within the tolerance is taken as rounding.
    return fileRate > 0.0 && std::abs (fileRate - deviceRate) > sameRateToleranceHz;
}

juce::String FileView::auditionNoteText()
{
    return "converted for monitoring only" + ViewText::separator() + "every measurement above is at the file's own rate";
}

juce::String FileView::bitDepthTip()
{
    return "The file's declared bit depth, read from its container format. Not a measurement of the audio's actual "
           "resolution -- a 24-bit file recorded or processed at a lower effective resolution still reports 24.";
}

juce::String FileView::footerText() const
{
    // Read once, so the tests below agree even if the state changes meanwhile.
    const int state = processor.liveInputState.load();
    juce::String text;

    if (state == QuillfenAudioProcessor::running)
    {
        // The session window counts only once a pending session reset has been applied.
        const auto& analyzer = processor.liveAnalyzer;
        // An invalid window shows a session time of zero rather than the length of the session
        // being discarded.
        const double elapsed = analyzer.sessionWindowIsValid()
                                   ? analyzer.sessionWindow.snapshot (analyzer.getSampleRate()).elapsedSeconds
                                   : 0.0;
        text << "LIVE STILL MEASURING" << ViewText::separator() << "SESSION " << Theme::mmss (elapsed);
    }
    else
    {
        text << "NO LIVE MEASUREMENT";
        // The hint appears only where live input can be switched on from here, meaning the
        // callback is set, and where the state is one the user can act on.
        if (processor.setLiveInputEnabled != nullptr
            && (state == QuillfenAudioProcessor::off || state == QuillfenAudioProcessor::chooseInput))
            text << ViewText::separator() << "USE LIVE INPUT TO COMPARE";
    }

    return text + ViewText::separator() + "play and navigate this file on WAVE";
}
