#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip at the top of the editor: the product title centred on the whole strip and
    the logo at its left. It takes no clicks; the editor's logo button lies over the logo. */
class BrandHeader : public juce::Component
{
public:
    /** Decodes the embedded logo; a logo that does not decode leaves the title alone. */
    BrandHeader();

    /** Decodes `logoPng` instead (for tests). */
    explicit BrandHeader (juce::MemoryBlock logoPng);

    ~BrandHeader() override;

    void paint (juce::Graphics&) override;

    /** Where the logo is drawn in a header of `headerHeight` for an image of `imageSize`. */
    static juce::Rectangle<int> logoBounds (juce::Rectangle<int> imageSize, int headerHeight);

    juce::Image logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandHeader)
};
