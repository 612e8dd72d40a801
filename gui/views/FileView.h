#pragma once

#include "gui/kit/ChipButton.h"
#include "gui/kit/TipZones.h"
#include "gui/views/AnalysisView.h"
#include "gui/views/ChangedAreas.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

/** The REFERENCE view (view index 3, stored as "analysis"): the facts of the file in the
    processor's current file session (what the file is, how its scan went, whether audition
    resamples it, whether the live input is measured meanwhile), and the file picker that
    loads one.

    Four faces follow the session's phase: a card inviting a file while none is loaded, the
    same card naming the failure when the last one could not be analysed, the progress while
    a file is analysed, and the file's facts once it is ready. The ready face reads the
    analysis result only while the status word vouches for it; until then the view draws its
    frame alone. CHOOSE FILE shows on the card, REPLACE FILE beside the file's name.

    Message thread only. */
class FileView : public AnalysisView,
                 public juce::TooltipClient
{
public:
    explicit FileView (QuillfenAudioProcessor& processor);
    ~FileView() override;

    void paint (juce::Graphics&) override;
    /** placeControls(). */
    void resized() override;

    juce::String getViewName() const override;
    juce::String getViewKey() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    /** placeControls(), then a repaint of what changed (repaintIfChanged); the position is
        not used. */
    void refresh (double positionSeconds) override;

    /** The tip of the first tip zone of the last paint under the mouse; empty elsewhere. */
    juce::String getTooltip() override;

    //==============================================================================
    /** What the picker asks: its title, its file pattern and the file browser's flags. */
    struct PickerRequest
    {
        juce::String title;
        juce::String pattern;
        int flags = 0;
    };

    /** Opens the asynchronous picker "Choose an audio file to analyze" for one supported
        audio file; the chosen file goes to pickerFinished. */
    void openPicker();

    /** The picker's answer: hands the file to the processor's requestFileAnalysis, which
        refuses the empty file of a cancelled picker. */
    void pickerFinished (const juce::File& chosen);

    /** Replaces the framework's dialog (tests answer through it); when empty, a
        juce::FileChooser is launched. */
    std::function<void (const PickerRequest&, std::function<void (const juce::File&)>)> launchPicker;

    static constexpr int pickerFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    //==============================================================================
    /** What the view shows, decided from one reading of the current session's status word.
        An absent batch or AAC session counts as idle; `unconfirmed` is a ready phase whose
        result does not yet carry the word's analysis id. */
    enum class Face { idle, failed, analysing, ready, unconfirmed };
    Face currentFace() const;

    /** Shows CHOOSE FILE on the idle and failed cards and REPLACE FILE beside a ready file's
        name, each at its place for the current size; neither otherwise. */
    void placeControls();

    //==============================================================================
    // Geometry of the faces for a view `width` × `height` in size (content 18 px in from the
    // sides and 16 px from the top and bottom).

    /** The idle and failed card: its lines, and the button on it. */
    struct CardLayout
    {
        juce::Rectangle<float> card;     ///< at its nominal height of 130
        juce::Rectangle<float> title, line, hint;
        juce::Rectangle<int> button;
    };
    static CardLayout cardLayout (float width, float height);

    /** The analysing face, top to bottom. */
    struct ProgressLayout
    {
        juce::Rectangle<float> caption, fileName, track, text;
    };
    static ProgressLayout progressLayout (float width, float height);

    /** The ready face: the file's caption and name, the two columns of rows and the footer.
        The fourth IDENTITY row and the note under AUDITION RATE are laid out whether or not
        they are drawn. */
    struct ReadyLayout
    {
        juce::Rectangle<float> fileCaption, fileName;
        juce::Rectangle<float> identityHeader, scanHeader;
        std::array<juce::Rectangle<float>, 4> identityRows;
        std::array<juce::Rectangle<float>, 3> scanRows;
        juce::Rectangle<float> rateNote;
        juce::Rectangle<float> footer;
        juce::Rectangle<int> button;
    };
    static ReadyLayout readyLayout (float width, float height);

    //==============================================================================
    // Texts, each built in one place.

    /** The card's title, line and hint for the idle or the failed card. A failed card
        with the analysis's reason (FileAnalysis::failureSentence) shows that reason. */
    struct CardTexts
    {
        juce::String title, line, hint;
    };
    static CardTexts cardTexts (bool failed, const juce::String& reason = {});

    /** "37% · the live session keeps measuring throughout". */
    static juce::String progressText (float progress);

    /** The IDENTITY and SCAN values. */
    static juce::String sampleRateText (double sampleRate);
    static juce::String channelsText (int numChannels);
    static juce::String bitDepthText (int bitsPerSample);
    static juce::String scanTimeText (double scanMilliseconds);
    static juce::String scanSpeedText (double scanSpeed);
    static juce::String auditionRateText (double fileRate, double deviceRate);
    /** The AUDITION RATE row shows only while audition converts a known file rate. */
    static bool auditionConverts (double fileRate, double deviceRate);
    static juce::String auditionNoteText();
    static juce::String bitDepthTip();

    /** The line under the facts: whether the live input is measured meanwhile. */
    juce::String footerText() const;

    //==============================================================================
    // Repainting on change (FileViewChanges.cpp).

    /** What paint draws for the face it shows, as texts: two records are equal exactly when
        paint would draw the same picture from them. */
    struct Drawn
    {
        int width = 0, height = 0;
        Face face = Face::idle;
        /** Analysing: the file's name and the progress (the track and the percentage). */
        juce::String fileName;
        float progress = 0.0f;
        /** Ready: the file's name, the IDENTITY and SCAN values (a BIT DEPTH row only with a
            bit depth), the audition rate (empty when audition converts nothing) and the footer. */
        juce::String name;
        std::array<juce::String, 4> identity;
        std::array<juce::String, 2> scan;
        juce::String auditionRate, footer;

        bool operator== (const Drawn&) const = default;
    };

    /** What paint would draw now. */
    Drawn takeDrawn() const;

    /** The rows where pictures drawn from `before` and `now` differ; the whole view for
        another size or face. */
    void addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const;

    /** The end of every refresh: asks for the areas that changed since the last request. */
    void repaintIfChanged();

    /** What the last request was for; invalid until the first. */
    Drawn lastRequest;
    bool lastRequestValid = false;
    ChangedAreas changedAreas;

    //==============================================================================
    /** The tooltip areas of the last paint (the BIT DEPTH row of the ready face). */
    mutable TipZones tipZones;
    QuillfenAudioProcessor& processor;
    /** "CHOOSE FILE": opens the picker; on the idle and failed cards. */
    ChipButton chooseButton;
    /** "REPLACE FILE": opens the picker; beside a ready file's name. */
    ChipButton replaceButton;
    /** The picker most recently opened; opening another destroys it. */
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void drawCard (juce::Graphics&, bool failed, const juce::String& reason) const;
    void drawProgress (juce::Graphics&, const FileAnalysis&) const;
    /** The ready face from a result the status word vouches for; fills tipZones. */
    void drawReady (juce::Graphics&, const FileAnalysis&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileView)
};
