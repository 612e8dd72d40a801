#include "gui/kit/BrandHeader.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "resources/KestovarLogoData.h"

namespace
{
    constexpr float titleHeight = 24.0f;
    constexpr int logoLeft = 18;
    constexpr float logoHeightShare = 0.55f;  // of the header's height
}

BrandHeader::BrandHeader()
    : BrandHeader (juce::MemoryBlock (KestovarLogoData::pngData, (size_t) KestovarLogoData::pngDataSize))
{
}

BrandHeader::BrandHeader (juce::MemoryBlock logoPng)
    : logo (juce::ImageFileFormat::loadFrom (logoPng.getData(), logoPng.getSize()))
{
    setInterceptsMouseClicks (false, false);
}

BrandHeader::~BrandHeader() = default;

juce::Rectangle<int> BrandHeader::logoBounds (juce::Rectangle<int> imageSize, int headerHeight)
{
    const float h = (float) headerHeight;
    const float lh = logoHeightShare * h;
    const float lw = ((float) imageSize.getWidth() / (float) imageSize.getHeight()) * lh;
    const float y = h / 2.0f - lh / 2.0f;
    return { logoLeft, (int) y, (int) lw, (int) lh };
}

void BrandHeader::paint (juce::Graphics& g)
{
    static const juce::String title ("QUILLFEN.");

    g.setColour (KestovarGUIPalette::textPrimary);
    g.setFont (Theme::title (titleHeight));
    g.drawText (title, getLocalBounds(), juce::Justification::centred, true);

    if (logo.isValid())
    {
        const auto area = logoBounds (logo.getBounds(), getHeight());
        g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, logo.getWidth(), logo.getHeight(), false);
    }
}
