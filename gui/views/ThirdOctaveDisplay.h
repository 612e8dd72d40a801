#pragma once

#include "gui/views/ThirdOctavePresentation.h"

#include <juce_core/juce_core.h>

/** The words of the 1/3 OCT display, built from a presentation model: the state word and
    its explanation, the contract line, the band centres' nominal frequencies and the fixed
    tooltips of the 1/3 OCT chip and the MOMENT and PROGRAM segments. Built only when paint
    or a tooltip asks. */
struct ThirdOctaveDisplay
{
    ThirdOctaveDisplay() = delete;

    /** The state's word, "NO FILE" or "NO LIVE SOURCE" for a missing source; empty when
        ready and for a code outside the states. */
    static juce::String stateWord (const ThirdOctavePresentation::Model& model);

    /** The sentence that explains the state; empty when ready and for a code outside the
        states. */
    static juce::String stateExplanation (const ThirdOctavePresentation::Model& model);

    /** "MOMENT" or "PROGRAM", the source name and the state word, each when not empty,
        joined by " · ": "MOMENT · LR · STARTING". */
    static juce::String contractLine (const ThirdOctavePresentation::Model& model);

    /** "LR", "L", "R", "M" or "S"; empty for any other source. */
    static juce::String sourceName (int source);

    /** `value` with `decimals` decimals, then, when it has a decimal point, without its
        trailing zeros and a bare point: 20 → "20", 12.5 → "12.5". */
    static juce::String trimmed (double value, int decimals);

    /** The nominal centre in Hz of the band `n` bands from 1 kHz (−17 to 13: 20 Hz to
        20 kHz), from the series 1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5, 6.3, 8. */
    static double nominalCentreHz (int n);

    static juce::String foregroundTooltip();
    static juce::String momentTooltip();
    static juce::String programmeTooltip();
};
