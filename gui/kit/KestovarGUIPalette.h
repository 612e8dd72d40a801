#pragma once

#include <juce_graphics/juce_graphics.h>

/** The interface's named colours, all opaque. Elements drawn with a reduced alpha or a
    shade outside this table state their exact colour where they are drawn. */
namespace KestovarGUIPalette
{
    inline const juce::Colour background    { 0xff0a0a0a };  ///< editor and Batch QC background
    inline const juce::Colour panel         { 0xff101010 };  ///< every panel and card
    inline const juce::Colour border        { 0xff262626 };  ///< outlines, separators, idle controls
    inline const juce::Colour accent        { 0xff3d7ce0 };  ///< selection, lit states, focus rings
    inline const juce::Colour clipWarning   { 0xffd84a4a };  ///< overs, failures, ATTENTION
    inline const juce::Colour brandPink     { 0xffffe0ff };  ///< drop and solo frames, badge text, file markers
    inline const juce::Colour brandCyan     { 0xffb8f8ff };
    inline const juce::Colour textPrimary   { 0xffe8e8e5 };  ///< primary text, readout values, brand title
    inline const juce::Colour textMuted     { 0xff6e6e6c };  ///< secondary captions and hints
    inline const juce::Colour raisedSurface { 0xff1a1b1c };
    inline const juce::Colour textDim       { 0xff707070 };
    inline const juce::Colour disabledInk   { 0xff4a4a48 };  ///< text and marks of disabled controls
}
