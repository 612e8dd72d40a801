/*
 * Lays out, paints and refreshes the frame shared by the meter modules, leaving measurement,
 * content drawing and child layout to virtual hooks. resized() places the chips and hands an
 * integer rectangle to layoutContent(); paint() rebuilds the tooltip zones, draws frame and
 * header, then calls paintContent(). runTick() stores the clock, samples and asks through
 * repaintChanged() for what needs redrawing. The chip actions and applyLiveSessionReset() change
 * the fields from which the header derives its title colour and age caption.
 */
#include "gui/kit/InstrumentModule.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/Theme.h"

namespace
{
constexpr float moduleTitleHeight = 9.5f;
constexpr float ageCaptionHeight = 9.0f;
constexpr float frozenMarkWidth = 1.5f;
constexpr float headerTextGap = 6.0f;  // between the header text and the chips
constexpr float ageZoneMargin = 4.0f;  // the age caption's zone reaches past its text
constexpr juce::uint8 frozenMarkAlpha = 0x8c;
const juce::Colour titleColour { 0xffa8a8a4 };
const juce::Colour ageCaptionColour { 0xff8a8a86 };
} // namespace

InstrumentModule::InstrumentModule (const juce::String& moduleTitle)
    : title (moduleTitle)
{
    freezeButton = std::make_unique<ChipButton>();
    freezeButton->text = "F";
    freezeButton->clickToggles = true;
    freezeButton->setTooltip ("Holds this module's display. Measurement continues, so unfreezing shows current values rather than a replay.");
    freezeButton->onClick = [this] { freezeAction(); };
    addAndMakeVisible (*freezeButton);

    resetButton = std::make_unique<ChipButton>();
    resetButton->text = "R";
    resetButton->onClick = [this] { resetAction(); };
    addAndMakeVisible (*resetButton);

    KestovarGUI::nameMembers ({ { freezeButton.get(), "freezeButton" }, { resetButton.get(), "resetButton" } });
}

InstrumentModule::~InstrumentModule() = default;

juce::String InstrumentModule::getTooltip()
{
    // The zones are those the last paint() left, so before the first paint there are none to
    // search.
    return tipZones.textAt (getMouseXYRelative().toFloat());
}

void InstrumentModule::layoutContent (juce::Rectangle<int>) {}

//==============================================================================
int InstrumentModule::chipSpace() const
{
    const int chips = (resetButton != nullptr ? 1 : 0) + (freezeButton != nullptr ? 1 : 0);
    return chips == 2 ? 2 * chipWidth + chipGap : chips * chipWidth;
}

void InstrumentModule::resized()
{
    const int innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const int innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    const int header = juce::jmin (innerHeight, headerHeight);

    // When width runs short F is served first, then the gap, then R: an inner width of 30 gives F
    // 18, the gap 4 and R 8. At a module width of 200 the inner width is 180, which puts F at x =
    // 172 and R at x = 150.
    const int space = juce::jmin (chipSpace(), innerWidth);
    // A full header of 18 gives chips 14 high, from y = 12 to 26 and so centred in the header's 10
    // to 28. Below 5 the subtraction would leave nothing, so the height is 0.
    const int chipHeight = header >= 5 ? header - chipHeightReduction : 0;

    // The F chip takes the right end of the header, the R chip sits left of it.
    const int freezeWidth = juce::jmin (space, chipWidth);
    const int freezeX = innerWidth + inset - freezeWidth;
    const int gap = juce::jmin (space - freezeWidth, chipGap);
    const int resetWidth = juce::jmin (space - freezeWidth - gap, chipWidth);

    if (freezeButton != nullptr)
        freezeButton->setBounds (freezeX, chipTop, freezeWidth, chipHeight);
    if (resetButton != nullptr)
        resetButton->setBounds (freezeX - gap - resetWidth, chipTop, resetWidth, chipHeight);

    const int belowHeader = juce::jmin (innerHeight - header, contentGap);
    layoutContent ({ inset, inset + header + belowHeader, innerWidth, innerHeight - header - belowHeader });
}

juce::Rectangle<float> InstrumentModule::headerTextArea() const
{
    // The float inner area sits half a pixel in, so 1-px lines fall on whole pixels.
    constexpr float origin = inset + 0.5f;
    const float innerWidth = juce::jmax (0.0f, (float) getWidth() - (2 * inset + 1));
    const float innerHeight = juce::jmax (0.0f, (float) getHeight() - (2 * inset + 1));
    const float header = juce::jmin (innerHeight, (float) headerHeight);
    // At a width of 200 with both chips this is 179 - (40 + 6) = 133, so the text ends at x =
    // 143.5, left of the R chip at 150.
    const float headerTextWidth = juce::jmax (0.0f, innerWidth - ((float) chipSpace() + headerTextGap));
    return { origin, origin, headerTextWidth, header };
}

// Float counterpart of the rectangle resized() passes to layoutContent(); change the two together.
// For a height of 100 it starts at y = 32.5 and is 57 high, the integer one at 32 and 58 high.
juce::Rectangle<float> InstrumentModule::contentArea() const
{
    constexpr float origin = inset + 0.5f;
    const float innerWidth = juce::jmax (0.0f, (float) getWidth() - (2 * inset + 1));
    const float innerHeight = juce::jmax (0.0f, (float) getHeight() - (2 * inset + 1));
    const float header = juce::jmin (innerHeight, (float) headerHeight);
    const float belowHeader = juce::jmin ((float) contentGap, innerHeight - header);
    return { origin, origin + header + belowHeader, innerWidth, innerHeight - header - belowHeader };
}

juce::Rectangle<int> InstrumentModule::interiorArea() const
{
    // The corner (4, 4) lies about 4.2 from the outline arc's centre at (7, 7), while the thickest
    // stroke, the frozen mark, reaches in to 5.25, so filling this area touches no part of the
    // frame.
    return getLocalBounds().reduced (interiorInset);
}

void InstrumentModule::paint (juce::Graphics& g)
{
    // Every paint, however small its clip, starts the zones afresh, so they must be added again
    // below even where nothing is drawn.
    tipZones.clear();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> outline { 1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f) };
    const auto interior = interiorArea();
    const auto content = contentArea();

    // A repaint inside the interior fills it with whole pixels and leaves the frame alone: a
    // path reaching past the clip's right edge would cover the clip's last column at
    // 255/256, where a whole paint covers it fully.
    g.setColour (KestovarGUIPalette::panel);
    const bool insideInterior = interior.contains (g.getClipBounds());
    if (insideInterior)
    {
        g.fillRect (interior);
    }
    else
    {
        g.fillRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, cornerRadius);
        g.setColour (KestovarGUIPalette::border);
        g.drawRoundedRectangle (outline, cornerRadius, 1.0f);
    }

    const auto headerText = headerTextArea();
    if (! headerText.isEmpty())
    {
        const bool headerDirty = g.clipRegionIntersects (pixelsAround (headerText));
        if (headerDirty)
        {
            g.setFont (Theme::title (moduleTitleHeight));
            g.setColour (frozen ? KestovarGUIPalette::accent : titleColour);
            g.drawText (title, headerText, juce::Justification::centredLeft, true);
        }

        if (wasReset)
        {
            const auto caption = resetAgeCaption();
            const auto font = Theme::numeric (ageCaptionHeight);
            if (headerDirty)
            {
                g.setFont (font);
                g.setColour (ageCaptionColour);
                g.drawText (caption, headerText, juce::Justification::centredRight, false);
            }

            // Added outside the headerDirty test because the zones were cleared above: a paint of
            // the content alone would otherwise lose the age's tooltip.
            const float zoneWidth = juce::jmin (font.getStringWidthFloat (caption) + ageZoneMargin, headerText.getWidth());
            tipZones.add ({ headerText.getRight() - zoneWidth, headerText.getY(), zoneWidth, headerText.getHeight() },
                          resetAgeTooltip());
        }
    }

    if (! content.isEmpty())
        paintContent (g, content);

    if (frozen && ! insideInterior)
    {
        g.setColour (KestovarGUIPalette::accent.withAlpha (frozenMarkAlpha));
        g.drawRoundedRectangle (outline, cornerRadius, frozenMarkWidth);
    }
}

//==============================================================================
juce::String InstrumentModule::resetAgeCaption() const
{
    return "R " + Theme::mmss (resetAge());
}

juce::String InstrumentModule::resetAgeTooltip() const
{
    return "This module was reset " + Theme::mmss (resetAge())
         + " ago and is measuring a shorter span than the session. Not the R button beside it -- that resets this module again.";
}

double InstrumentModule::resetAge() const
{
    // A clock that has gone back behind the reset time gives an age of 0 rather than a negative
    // one.
    return juce::jmax (0.0, positionSeconds - resetAtSeconds);
}

//==============================================================================
void InstrumentModule::freezeAction()
{
    const bool wasFrozen = frozen;
    // Updated before the hook so that onFreezeChanged() sees the new state; an unchanged state
    // runs no hook.
    frozen = freezeButton->toggleState;
    if (frozen != wasFrozen)
        onFreezeChanged();
    // The whole module, because the frozen mark lies on the frame, outside the header region a
    // tick would repaint.
    repaint();
}

void InstrumentModule::resetAction()
{
    onModuleReset();
    // Stamped with the clock the last runTick() stored. A reset at 65 s reads, at 190 s, as an age
    // of 125 s, or R 02:05.
    resetAtSeconds = positionSeconds;
    wasReset = true;
    repaint();
}

void InstrumentModule::applyLiveSessionReset()
{
    // Runs while frozen and wasReset still hold their old values; onFreezeChanged() further down
    // sees them cleared.
    onLiveSessionReset();
    resetAtSeconds = 0.0;

    const bool wasFrozen = frozen;
    frozen = false;
    wasReset = false;

    // The chip goes dark without running its action: the module has already unfrozen.
    if (freezeButton != nullptr && freezeButton->toggleState)
    {
        freezeButton->toggleState = false;
        freezeButton->repaint();
    }

    if (wasFrozen)
        onFreezeChanged();
    repaint();
}

bool InstrumentModule::runTick (double audioClockSeconds, bool isFile)
{
    positionSeconds = audioClockSeconds;

    if (isFile != sourceIsFile)
    {
        // Reported before sampling, so the subclass can adapt before the first sample from the new
        // source. This also happens while frozen.
        sourceIsFile = isFile;
        onSourceChanged();
    }

    if (! frozen)
    {
        if (isFile)
            sampleFile();
        else
            sampleLive();
    }

    // With a divider of 2 the first call returns false and the second repaints. A divider below 1
    // counts as 1.
    if (++refreshCounter >= juce::jmax (1, getRefreshDivider()))
    {
        refreshCounter = 0;
        return repaintChanged();
    }
    return false;
}

bool InstrumentModule::repaintChanged()
{
    const auto headerText = headerTextArea();
    // Without a reset the caption compared is empty, so a running clock alone asks for no header
    // repaint.
    const bool header = headerRegion.repaintIfChanged (*this, { frozen, wasReset ? resetAgeCaption() : juce::String() },
                                                       headerText.isEmpty() ? juce::Rectangle<int>() : pixelsAround (headerText));
    // Evaluated before the || so that a changed header cannot keep the content from being checked.
    const bool content = repaintChangedContent();
    return header || content;
}

bool InstrumentModule::repaintChangedContent()
{
    repaint();
    return true;
}
