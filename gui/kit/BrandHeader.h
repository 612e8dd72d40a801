#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/kit/StaticLayer.h"

/** The strip at the top of the editor: the product title centred on the whole strip and
    the logo at its left. It takes no clicks; the editor's logo button lies over the logo.

    Drawn over whatever lies beneath it, unless its owner gives it that colour with
    setBackdrop(): the header then fills itself with it, is opaque, and keeps the fill with
    the scaled logo in a StaticLayer instead of resampling the logo on every paint. */
class BrandHeader : public juce::Component
{
public:
    /** Decodes the embedded logo; a logo that does not decode leaves the title alone. */
    BrandHeader();

    /** Decodes `logoPng` instead (for tests). */
    explicit BrandHeader (juce::MemoryBlock logoPng);

    ~BrandHeader() override;

    void paint (juce::Graphics&) override;

    /** The opaque colour the header lies on, which it then paints itself; a transparent
        colour (the default) leaves the header transparent and uncached. */
    void setBackdrop (juce::Colour colour);
    juce::Colour getBackdrop() const noexcept { return backdrop; }

    /** Where the logo is drawn in a header of `headerHeight` for an image of `imageSize`. */
    static juce::Rectangle<int> logoBounds (juce::Rectangle<int> imageSize, int headerHeight);

    juce::Image logo;
    /** The logo over the backdrop, when there is one. */
    StaticLayer layer;

private:
    void paintTitle (juce::Graphics&) const;
    void paintLogo (juce::Graphics&) const;

    juce::Colour backdrop { juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandHeader)
};
