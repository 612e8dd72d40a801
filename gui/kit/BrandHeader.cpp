#include "gui/kit/BrandHeader.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "resources/KestovarLogoData.h"

namespace
{
    constexpr float brandTitleHeight = 24.0f;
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

void BrandHeader::setBackdrop (juce::Colour colour)
{
    backdrop = colour.isOpaque() ? colour : juce::Colours::transparentBlack;
    setOpaque (backdrop.isOpaque());
    layer.invalidate();
    repaint();
}

void BrandHeader::paint (juce::Graphics& g)
{
    if (backdrop.isOpaque())
    {
        // The backdrop makes the layer opaque, so the copy is exact (see StaticLayer).
        layer.draw (g, getLocalBounds(), [this] (juce::Graphics& layerGraphics)
        {
            layerGraphics.fillAll (backdrop);
            paintLogo (layerGraphics);
        });
        // The title is drawn: a glyph's subpixel position follows the context's offset, so
        // a copy could differ from the drawing by a step.
        paintTitle (g);
        return;
    }

    paintTitle (g);
    paintLogo (g);
}

void BrandHeader::paintTitle (juce::Graphics& g) const
{
    static const juce::String title ("QUILLFEN.");

    g.setColour (KestovarGUIPalette::textPrimary);
    g.setFont (Theme::title (brandTitleHeight));
    g.drawText (title, getLocalBounds(), juce::Justification::centred, true);
}

void BrandHeader::paintLogo (juce::Graphics& g) const
{
    if (logo.isValid())
    {
        // Drawn at full opacity: the title's colour, which it always followed, is opaque.
        g.setColour (KestovarGUIPalette::textPrimary);
        const auto area = logoBounds (logo.getBounds(), getHeight());
        g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, logo.getWidth(), logo.getHeight(), false);
    }
}
