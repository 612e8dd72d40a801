/*
 * Draws a row of text segments and turns mouse, keyboard and accessibility input into a change of
 * the selected one. Hover, keyboard mark and selection are separate indexes: clicks and arrow keys
 * move the mark, while a click or a commit goes on to select(), which reports a changed selection.
 * Hit testing and painting take their rectangles from the same function, so they agree on where a
 * segment lies. The owner can rewrite the public members, so a stored index is range-checked or
 * wrapped before it picks a segment.
 */
#include "gui/kit/SegmentedBar.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/PressableAccessibility.h"
#include "gui/kit/Theme.h"

namespace
{
    // Shades of the bar outside the palette's named colours.
    const juce::Colour frameFill { 0xff161616 };
    const juce::Colour framedCaption { 0xffa8a8a4 };

    constexpr juce::uint8 selectedFillAlpha = 0x2e;
    constexpr juce::uint8 selectedOutlineAlpha = 0x8c;
    constexpr juce::uint8 hoveredFillAlpha = 0x12;

    constexpr float segmentCornerRadius = 3.0f;
    constexpr float frameLineWidth = 1.0f;
    constexpr float segmentInset = 2.0f;      // the selected pill and the hover fill
    constexpr float underlineInset = 5.0f;    // at both ends of the underline
    constexpr float underlineHeight = 2.0f;

    bool isCommitKey (int code) { return code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey; }
}

SegmentedBar::SegmentedBar()
{
    setWantsKeyboardFocus (true);
}

SegmentedBar::~SegmentedBar() = default;

bool SegmentedBar::isMarkedDisabled (int index) const noexcept
{
    return index >= 0 && (size_t) index < disabledItems.size() && disabledItems[(size_t) index];
}

bool SegmentedBar::isSegmentDisabled (int index) const noexcept
{
    return ! enabled || isMarkedDisabled (index);
}

juce::Rectangle<float> SegmentedBar::segmentBounds (int index) const noexcept
{
    const int count = items.size();
    if (count == 0)
        return {};

    // The width stays fractional so that the segments fill the bar without a remainder: 3 items in
    // a bar 100 wide get 33.33 each and start at 0, 33.33 and 66.67.
    const auto segmentWidth = (float) getWidth() / (float) count;
    return { (float) index * segmentWidth, 0.0f, segmentWidth, (float) getHeight() };
}

int SegmentedBar::segmentAt (juce::Point<float> position) const noexcept
{
    // A rectangle does not contain its right edge, so a point on a shared edge belongs to the
    // segment on its right.
    for (int i = 0; i < items.size(); ++i)
        if (segmentBounds (i).contains (position))
            return i;
    return -1;
}

void SegmentedBar::setEnabledFlag (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    repaint();
    // The handler's kind depends on `enabled`, so the old one has to be dropped for
    // createAccessibilityHandler() to choose again.
    invalidateAccessibilityHandler();
}

void SegmentedBar::updateAccessibleDescription()
{
    const auto description = "Selected: " + (juce::isPositiveAndBelow (selectedIndex, items.size()) ? items[selectedIndex] : juce::String());
    if (getDescription() != description)
        setDescription (description);
}

void SegmentedBar::select (int index)
{
    // The inner jmax keeps the upper limit at 0 when there are no items. With 4 items, 7 becomes 3
    // and -2 becomes 0.
    const int newIndex = juce::jlimit (0, juce::jmax (items.size(), 1) - 1, index);
    if (newIndex == selectedIndex)
        return;

    // The index and the description are in place before onChange runs, so a callback that reads
    // the bar sees the finished selection.
    selectedIndex = newIndex;
    updateAccessibleDescription();
    repaint();
    if (onChange)
        onChange (selectedIndex);
}

void SegmentedBar::commitFocusedSegment()
{
    // `enabled` is not tested here: keyPressed() and the accessibility press test it first, and
    // any other caller has to do the same.
    if (! juce::isPositiveAndBelow (focusedIndex, items.size()) || isMarkedDisabled (focusedIndex))
        return;

    // select() stays silent when the index is unchanged, so a repeated choice has to be reported
    // from here.
    if (focusedIndex == selectedIndex && reselectFires && onChange)
    {
        onChange (focusedIndex);
        return;
    }
    select (focusedIndex);
}

void SegmentedBar::mouseMove (const juce::MouseEvent& e)
{
    const int index = segmentAt (e.position);
    if (index == hoveredIndex)
        return;

    hoveredIndex = index;
    // A segment without an entry keeps the tooltip of the last one that had one.
    if (enabled && juce::isPositiveAndBelow (index, itemTooltips.size()))
        setTooltip (itemTooltips[index]);
    repaint();
}

void SegmentedBar::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    repaint();
}

void SegmentedBar::mouseDown (const juce::MouseEvent& e)
{
    // Set ahead of the early returns, so a click on a disabled bar counts as mouse focus too.
    focusFromMouse = true;

    const int index = segmentAt (e.position);
    if (index < 0 || ! enabled)
        return;

    // JUCE reports a popup-menu click for the right button only on Linux: ctrl counts too.
    const bool contextClick = e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    // Without a handler a context click falls through and selects like a plain one. With a
    // handler, a marked-disabled segment still reports its index but does not take the keyboard
    // mark.
    if (contextClick && onContextClick)
    {
        if (! isMarkedDisabled (index) && focusedIndex != index)
        {
            focusedIndex = index;
            repaint();
        }
        onContextClick (index);
        return;
    }

    if (isMarkedDisabled (index))
        return;

    // The mark follows the click so that the next arrow key starts from the clicked segment.
    if (focusedIndex != index)
    {
        focusedIndex = index;
        repaint();
    }

    if (index == selectedIndex && reselectFires && onChange)
    {
        onChange (index);
        return;
    }
    select (index);
}

void SegmentedBar::moveMark (int step)
{
    const int count = items.size();
    int index = juce::isPositiveAndBelow (focusedIndex, count) ? focusedIndex : selectedIndex;
    // Brings an out-of-range index back among the segments: with 4 items, -1 becomes (-1 + 4) % 4
    // = 3. The count cannot be 0 here, because keyPressed() returns early for an empty bar.
    index = ((index % count) + count) % count;

    for (int steps = 0; steps < count; ++steps)
    {
        // Wraps at both ends: with 3 items, a step of -1 from 0 gives (0 - 1 + 3) % 3 = 2. The
        // loop makes at most `count` moves, so it ends with the mark unmoved when all segments are
        // disabled.
        index = (index + step + count) % count;
        if (! isMarkedDisabled (index))
        {
            focusedIndex = index;
            repaint();
            return;
        }
    }
}

bool SegmentedBar::keyPressed (const juce::KeyPress& key)
{
    if (! enabled || items.isEmpty())
        return false;

    const int code = key.getKeyCode();
    if (isCommitKey (code))
        commitFocusedSegment();
    else if (code == juce::KeyPress::leftKey)
        moveMark (-1);
    else if (code == juce::KeyPress::rightKey)
        moveMark (+1);
    else
        return false;

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> SegmentedBar::createAccessibilityHandler()
{
    if (! enabled)
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);

    // A handler outlives changes of `enabled` until the framework asks again: a press
    // that arrives while the bar is disabled does nothing.
    return std::make_unique<KestovarGUI::PressableAccessibility> (*this, [this]
    {
        if (enabled)
            commitFocusedSegment();
    });
}

void SegmentedBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto accent = KestovarGUIPalette::accent;

    if (! underlineStyle)
    {
        // The half-pixel inset centres the one-pixel outline on pixel centres, which keeps its
        // straight edges sharp.
        const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
        g.setColour (frameFill);
        g.fillRoundedRectangle (frame, segmentCornerRadius);
        g.setColour (KestovarGUIPalette::border);
        g.drawRoundedRectangle (frame, segmentCornerRadius, frameLineWidth);
    }

    const auto idleCaption = underlineStyle ? KestovarGUIPalette::textPrimary : framedCaption;
    g.setFont (Theme::label (fontHeight));

    for (int i = 0; i < items.size(); ++i)
    {
        const auto segment = segmentBounds (i);
        const bool selected = i == selectedIndex;
        const bool disabled = isSegmentDisabled (i);
        auto caption = disabled ? KestovarGUIPalette::disabledInk : idleCaption;

        // The branches exclude each other, so an enabled selected segment shows no hover fill. A
        // disabled selection keeps its pill in the framed style, but in the underline style it
        // matches no branch and shows only the dimmed caption.
        if (underlineStyle && selected && ! disabled)
        {
            g.setColour (accent);
            g.fillRect (juce::Rectangle<float> (segment.getX() + underlineInset, h - underlineHeight,
                                                juce::jmax (0.0f, segment.getWidth() - 2.0f * underlineInset), underlineHeight));
            caption = accent;
        }
        else if (! underlineStyle && selected)
        {
            const auto pill = segment.reduced (segmentInset);
            g.setColour (accent.withAlpha (selectedFillAlpha));
            g.fillRoundedRectangle (pill, segmentCornerRadius);
            g.setColour (accent.withAlpha (selectedOutlineAlpha));
            g.drawRoundedRectangle (pill, segmentCornerRadius, frameLineWidth);
            caption = disabled ? KestovarGUIPalette::disabledInk : accent;
        }
        else if (i == hoveredIndex && ! disabled)
        {
            g.setColour (accent.withAlpha (hoveredFillAlpha));
            g.fillRoundedRectangle (segment.reduced (segmentInset), segmentCornerRadius);
        }

        g.setColour (caption);
        g.drawText (items[i], segment, juce::Justification::centred, true);
    }

    // Drawn after the loop so that no neighbouring segment paints over the ring.
    if (showFocusRing && juce::isPositiveAndBelow (focusedIndex, items.size()))
        KestovarGUI::paintFocusRing (g, segmentBounds (focusedIndex).getSmallestIntegerContainer().toFloat(), accent);
}
