#pragma once

#include "gui/kit/QuillfenLookAndFeel.h"

/** The process-wide default look of the standalone application: the main window, its title
    bar and buttons, alert windows, the framework's dialogs and tooltips, and every component
    without a look of its own, all in the dark palette. */
class KestovarDialogLookAndFeel : public QuillfenLookAndFeel
{
public:
    KestovarDialogLookAndFeel();
    ~KestovarDialogLookAndFeel() override;

    /** Makes the one process-wide instance (created on the first call, never deleted) the
        desktop's default look-and-feel. Safe to call again: later calls only restore it as the
        default if something else has replaced it. */
    static void installAsDefault();

    /** Dark bar with a one-pixel bottom line; the window's name in the framework's sans-serif
        face, bright while the window is active and muted otherwise. */
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    /** A `KestovarWindowButton` for the minimise, maximise and close types; null for any other. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovarDialogLookAndFeel)
};
