// StatusBar::paint: the row's fill and outline at rest and in solo, the time text, the status
// text rules in their order with their colours and fonts, and the SOLO label. Probed in
// images magnified four times, where a one-pixel outline on a half-pixel edge and the strokes
// of 9-pixel text cover whole pixels of their exact colour.
#include "StatusBarTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "support/gui/ImageProbe.h"

namespace StatusBarPaintTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
    // Row coordinates times this give image coordinates: x 355 is probed at image column 1420. The
    // bare offsets 3 and `34 * magnification - 4` in the outline checks are image pixels, so they
    // hold for a factor of 4 and need rework if it changes.
    constexpr int magnification = 4;
    const juce::Colour background = KestovarGUIPalette::background;
    // Held opaque for the text checks. The solo fill and outline are derived from it with
    // `withAlpha`, so a change here moves those expectations too.
    const juce::Colour pink { 0xffffe0ff };
    const juce::Colour caption { 0xffa8a8a4 };
    const juce::Colour soloLabelIdle { 0xff8a8a86 };
    const juce::Colour amber { 0xffe0a83d };
    const juce::Colour red { 0xffd84a4a };
    const juce::Colour blue { 0xff3d7ce0 };
    // Kept small so that similar inks stay apart: `caption` and `soloLabelIdle` differ by 0x1e, or
    // 30, in each channel.
    constexpr int textTolerance = 2;

    // Built with `fromUTF8` because the middle dot is not ASCII, which the plain `juce::String`
    // constructor expects. The space after `\xb7` also ends the hex escape.
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");

    /** A row's area in the magnified image. */
    juce::Rectangle<int> magnified (juce::Rectangle<float> area)
    {
        // Rounds outward, so a fractional edge keeps its partly covered pixels.
        // `standaloneTimeArea` scales exactly: 202.5, 0.5, 140 x 33 becomes 810, 2, 560 x 132.
        return (area * (float) magnification).getSmallestIntegerContainer();
    }

    /** Where the standalone row's time text is drawn. */
    const juce::Rectangle<float> standaloneTimeArea { 202.5f, 0.5f, 140.0f, 33.0f };

    // Paints the bar as it stands, so the caller must run `refresh()` first or the shot shows the
    // old state. The suffix tells apart several shots taken in one test.
    ImageProbe paintRow (StatusBar& bar, const juce::String& suffix = {})
    {
        ImageProbe shot (paintMagnified (bar, bar.getWidth(), bar.getHeight(), background, magnification),
                         currentTestName() + suffix);
        return shot;
    }

    // Writes the row at its normal size, without the magnification, as an image to look at. It
    // asserts nothing about the pixels.
    void saveRow (StatusBar& bar, const juce::String& suffix)
    {
        ImageProbe (paintOver (bar, bar.getWidth(), bar.getHeight(), background), currentTestName() + suffix).save();
    }

    /** Fills the live analyzer's loudness store, which ends the measurement window. */
    void fillMeasurementWindow (KestovarAnalyzer& analyzer)
    {
        // A low rate makes entries cheap. Each chunk of 400000 samples adds 4000 entries, and a
        // four-hour store of 0.1 s entries holds 144000, which takes 36 chunks.
        analyzer.loudness.prepare (1000.0);   // 100 samples per entry
        std::vector<float> silence (400000, 0.0f);
        const float* channels[] { silence.data(), silence.data() };
        // The limit of 40 chunks ends the loop even if the store never reports full. The helper
        // itself does not check the outcome, so a test that depends on it should assert
        // `isCapacityReached()` afterwards.
        for (int chunk = 0; chunk < 40 && ! analyzer.loudness.isCapacityReached(); ++chunk)
            analyzer.loudness.processChunk (channels, 2, (int) silence.size());
    }
}

//==============================================================================
TEST_F (StatusBarTest, AtRestTheRowIsThePanelWithItsBorder)
{
    bar->refresh();
    const auto shot = paintRow (*bar);
    // Between the time text and the status text, clear of every child.
    EXPECT_TRUE (shot.pixelIs (355 * magnification, 17 * magnification, KestovarGUIPalette::panel));
    // The top outline covers image rows 0 to 3 and the bottom one rows 132 to 135. Rows 3 and 132
    // are the innermost of each, so an outline that is too thin or shifted outward fails here.
    EXPECT_TRUE (shot.pixelIs (355 * magnification, 3, KestovarGUIPalette::border)) << "top outline";
    EXPECT_TRUE (shot.pixelIs (355 * magnification, 34 * magnification - 4, KestovarGUIPalette::border)) << "bottom outline";
    EXPECT_TRUE (shot.pixelIs (3, 17 * magnification, KestovarGUIPalette::border)) << "left outline";
    // The corner pixel must keep the colour painted behind the bar. A square fill or outline would
    // cover it.
    EXPECT_TRUE (shot.pixelIs (0, 0, background)) << "outside the rounded corner";
    saveRow (*bar, "-rest");
}

TEST_F (StatusBarTest, InSoloTheRowIsTintedAndOutlinedInBrandPink)
{
    // A channel solo alone is enough to tint the row; the band solo stays off here.
    processor->auditionPath.channelSolo.store (AuditionPath::side);
    bar->refresh();
    const auto shot = paintRow (*bar);
    // The tint is translucent, 0x1a of 0xff or about 10 per cent, so the expected fill is the
    // blend over the background that the row is painted on and not a fixed colour.
    const auto fill = background.overlaidWith (pink.withAlpha ((juce::uint8) 0x1a));
    EXPECT_TRUE (shot.pixelIs (355 * magnification, 17 * magnification, fill, 1));
    // The outline is blended over the already tinted fill, so the expectation chains two overlays.
    // Each one rounds, hence a tolerance of 3 against 1 for the fill alone.
    EXPECT_TRUE (shot.pixelIs (355 * magnification, 3, fill.overlaidWith (pink.withAlpha ((juce::uint8) 0x8c)), 3));
    EXPECT_TRUE (shot.pixelIs (0, 0, background));
    saveRow (*bar, "-solo");
}

TEST_F (StatusBarTest, TheLiveTimeIsTheSessionInCaptionGreyAndAFilesIsTheCursorInPink)
{
    // 754 seconds are 12 minutes and 34 seconds.
    plantWindow (processor->liveAnalyzer.sessionWindow, processor->liveAnalyzer.getSampleRate(), { .seconds = 754.0 });
    bar->refresh();
    EXPECT_EQ (bar->timeText, "SESSION 12:34");
    {
        const auto shot = paintRow (*bar, "-live");
        const auto area = magnified (standaloneTimeArea);
        // More than 20 pixels of the exact colour show that the text was drawn in it, and a count
        // of 0 for the other colour shows that the two sources never mix their inks.
        EXPECT_GT (shot.countOf (caption, textTolerance, area), 20);
        EXPECT_EQ (shot.countOf (pink, textTolerance, area), 0);
        // Left-justified from x 202.5, vertically centred.
        const auto ink = shot.boundsOfAllBut (KestovarGUIPalette::panel, 8, area);
        // The expected left edge is image column 810, with 6 columns of play for the blank margin
        // inside the first glyph.
        EXPECT_NEAR (ink.getX(), 202.5 * magnification, 1.5 * magnification);
        EXPECT_NEAR (ink.getCentreY(), 17 * magnification, 1.5 * magnification);
    }

    // The source is assigned directly instead of through `setAnalysisSource`, so the row can be
    // shown in file mode without analysing a file. The cursor of 83.4 seconds then reads as 1
    // minute and 23.4 seconds.
    processor->analysisSource = (int) Processor::AnalysisSource::file;
    processor->fileSessions[0].cursorSeconds = 83.4;
    bar->refresh();
    EXPECT_EQ (bar->timeText, "CURSOR 1:23.4");
    {
        const auto shot = paintRow (*bar, "-file");
        const auto area = magnified (standaloneTimeArea);
        EXPECT_GT (shot.countOf (pink, textTolerance, area), 20);
        EXPECT_EQ (shot.countOf (caption, textTolerance, area), 0);
    }
    saveRow (*bar, "-file");
}

TEST_F (PluginStatusBarTest, UnderAPluginHostTheTimeTextStartsAfterTheSourceBar)
{
    bar->refresh();
    const auto shot = paintRow (*bar);
    // The search area starts at x 104, left of the expected 108.5, so text that began too early
    // would be caught. It spans y 2 to 32 to leave out the row's outline, which would otherwise
    // count as ink.
    const auto ink = shot.boundsOfAllBut (KestovarGUIPalette::panel, 8, magnified ({ 104.0f, 2.0f, 180.0f, 30.0f }));
    EXPECT_NEAR (ink.getX(), 108.5 * magnification, 1.5 * magnification);
    EXPECT_GT (shot.countOf (caption, textTolerance, magnified ({ 108.5f, 0.5f, 140.0f, 33.0f })), 20);
    saveRow (*bar, "-plugin");
}

//==============================================================================
namespace
{
    // One row of the rule table: the fields up to `band` are the state to set up, the last three
    // what `refresh()` must derive from it. `channel` is a plain number so that a value outside
    // the known channels can be stored.
    struct StatusCase
    {
        const char* what;
        int liveState;
        const char* headline;
        bool windowComplete, offline, showingFile;
        int channel;
        bool band;
        juce::String text;
        juce::Colour colour;
        float fontHeight;
    };
}

// The table fixes this order: choosing or waiting for an input, then a failed or absent device,
// then the full window, the offline render and the solo. The first rule applies even with an empty
// headline, which blanks the text, while the second needs a headline and otherwise falls through
// to the window notice. A shown file skips the window and render notices.
TEST_F (StatusBarTest, StatusTextTakesTheFirstRuleThatApplies)
{
    // The first six cases need a full window, and the loop refills it only when it finds it empty.
    // Filling and asserting here stops the test early if the store cannot be filled.
    fillMeasurementWindow (processor->liveAnalyzer);
    ASSERT_TRUE (processor->liveAnalyzer.loudness.isCapacityReached());
    const auto windowText = "MEASUREMENT WINDOW COMPLETE" + dot + "RESET TO BEGIN A NEW ONE";

    // Every case also holds the conditions of the rules below its own.
    const StatusCase cases[] {
        { "choosing an input", Processor::chooseInput, "CHOOSE AN INPUT", true, true, false, 1, true,
          "CHOOSE AN INPUT", blue, 9.0f },
        { "waiting without a headline", Processor::awaitingPermission, "", true, true, false, 1, false, "", blue, 9.0f },
        { "failed", Processor::failed, "INPUT FAILED", true, true, false, 1, false, "INPUT FAILED", red, 9.0f },
        { "no device", Processor::noDevice, "NO INPUT DEVICE", true, true, false, 1, false, "NO INPUT DEVICE", red, 9.0f },
        { "failed without a headline", Processor::failed, "", true, true, false, 1, false, windowText, amber, 9.0f },
        { "running with a headline", Processor::running, "LIVE", true, true, false, 1, false, windowText, amber, 9.0f },
        { "offline render", Processor::running, "", false, true, false, 2, false, "OFFLINE RENDER", amber, 9.0f },
        { "file shown: no window or render notice", Processor::off, "", true, true, true, 2, false,
          "SOLO" + dot + "RIGHT", pink, 9.5f },
        { "band solo", Processor::off, "", false, false, false, 3, true,
          "SOLO" + dot + "MID BAND" + dot + "200 Hz" + enDash + "2.00k Hz", pink, 9.5f },
        { "unknown channel reads stereo", Processor::off, "", false, false, false, 7, false, "SOLO" + dot + "STEREO", pink, 9.5f },
        { "nothing to say", Processor::off, "", false, false, false, 0, false, "", pink, 9.0f },
    };

    // Advanced with each shot, also for the cases without text, so the number in a shot's name is
    // the case's position in the table, counted from 0.
    int caseIndex = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->liveInputState.store (c.liveState);
        processor->liveInputHeadline = c.headline;
        processor->liveAnalyzer.offlineRender.store (c.offline);
        // Cases share one analyzer, so the window is brought to the wanted state each time. The
        // offline case empties it and the file case after it fills it again; cases that find it
        // full skip the slow refill.
        if (! c.windowComplete)
            processor->liveAnalyzer.loudness.fullReset();
        else if (! processor->liveAnalyzer.loudness.isCapacityReached())
            fillMeasurementWindow (processor->liveAnalyzer);
        processor->analysisSource = (int) (c.showingFile ? Processor::AnalysisSource::file : Processor::AnalysisSource::live);
        processor->auditionPath.channelSolo.store (c.channel);
        processor->auditionPath.bandSolo.store (c.band);
        bar->refresh();

        EXPECT_EQ (bar->statusText, c.text);
        // Exact comparison works because 9.0 and 9.5 are both exactly representable as floats.
        EXPECT_EQ (bar->statusFont.getHeight(), c.fontHeight);
        EXPECT_EQ (bar->statusFont.getTypefacePtr(), Theme::label (c.fontHeight).getTypefacePtr());

        // The text in its colour within its area, left-justified; an empty text leaves the
        // area blank even while a solo tints the row.
        const auto shot = paintRow (*bar, "-case" + juce::String (caseIndex++));
        const auto area = magnified (bar->statusTextBounds);
        // The area's ground depends on the solo, not on the text: the failed-input cases have
        // channel 1 soloed and so lie on the tint. Measured against the panel colour, the whole
        // area would count as ink.
        const auto rowFill = bar->soloActive ? background.overlaidWith (pink.withAlpha ((juce::uint8) 0x1a))
                                             : KestovarGUIPalette::panel;
        if (c.text.isEmpty())
        {
            EXPECT_TRUE (shot.boundsOfAllBut (rowFill, 1, area).isEmpty());
            continue;
        }
        EXPECT_GT (shot.countOf (c.colour, textTolerance, area), 20);
        // The text must begin at row x 370, image column 1480, give or take 6 columns.
        EXPECT_NEAR (shot.boundsOfAllBut (rowFill, 8, area).getX(), 370 * magnification, 1.5 * magnification);
    }
}

// The same state and headline that win in the standalone row are ignored here, so the solo text
// comes through.
TEST_F (PluginStatusBarTest, UnderAPluginHostTheLiveInputStatesSayNothing)
{
    processor->liveInputState.store (Processor::chooseInput);
    processor->liveInputHeadline = "CHOOSE AN INPUT";
    processor->auditionPath.channelSolo.store (AuditionPath::left);
    bar->refresh();
    EXPECT_EQ (bar->statusText, "SOLO" + dot + "LEFT");

    // With the solo cleared and the headline still set, a row that honoured the failed state would
    // show that headline. The empty text proves that the state is ignored and was not merely
    // outranked by the solo.
    processor->liveInputState.store (Processor::failed);
    processor->auditionPath.channelSolo.store (AuditionPath::stereo);
    bar->refresh();
    EXPECT_TRUE (bar->statusText.isEmpty());
}

// The range is picked from the raw value and the rounding follows. So 999.7 stays in hertz and
// reads 1000, and 9999 keeps the two decimals of the range below 10 kHz and reads 10.00k, while
// 10000 reads 10.0k.
TEST (StatusBarTexts, BandEdgesAreWholeHertzBelowOneKilohertzThenKilohertzWithTwoOrOneDecimals)
{
    const std::pair<float, const char*> cases[] {
        { 20.0f, "20" },
        { 200.0f, "200" },
        { 999.4f, "999" },
        { 999.7f, "1000" },          // the unit is chosen before rounding
        { 1000.0f, "1.00k" },
        { 2000.0f, "2.00k" },
        { 2345.0f, "2.35k" },
        { 9999.0f, "10.00k" },
        { 10000.0f, "10.0k" },
        { 12500.0f, "12.5k" },
        { 20000.0f, "20.0k" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (StatusBar::bandEdgeText (hz), text) << hz;
}

TEST_F (StatusBarTest, HighBandEdgesReadInKilohertzWithOneDecimal)
{
    // The channel is left at stereo, so this also fixes the wording of a band solo without a
    // channel solo: STEREO BAND.
    processor->auditionPath.bandSolo.store (true);
    processor->auditionPath.bandLowHz.store (12500.0f);
    processor->auditionPath.bandHighHz.store (20000.0f);
    bar->refresh();
    EXPECT_EQ (bar->statusText, "SOLO" + dot + "STEREO BAND" + dot + "12.5k Hz" + enDash + "20.0k Hz");
}

TEST_F (StatusBarTest, SoloLabelIsRightJustifiedGreyAtRestAndPinkInSolo)
{
    // The label's place does not depend on the solo state, so one area serves both shots.
    const auto labelArea = magnified (bar->soloLabelBounds);
    bar->refresh();
    {
        const auto shot = paintRow (*bar, "-rest");
        EXPECT_GT (shot.countOf (soloLabelIdle, textTolerance, labelArea), 10);
        EXPECT_EQ (shot.countOf (pink, textTolerance, labelArea), 0);
        // Right-justified text is measured at its right edge, which may lie up to 6 image columns
        // from the area's own.
        EXPECT_NEAR (shot.boundsOfAllBut (KestovarGUIPalette::panel, 8, labelArea).getRight(),
                     labelArea.getRight(), 1.5 * magnification);
    }
    // The band solo on its own must turn the label pink; the channel stays at stereo.
    processor->auditionPath.bandSolo.store (true);
    bar->refresh();
    {
        const auto shot = paintRow (*bar, "-solo");
        EXPECT_GT (shot.countOf (pink, textTolerance, labelArea), 10);
        EXPECT_EQ (shot.countOf (soloLabelIdle, textTolerance, labelArea), 0);
    }
}

// Mainly produces images of two crowded rows for the eye. The checks at the end only confirm that
// the second image shows the states it is named after.
TEST_F (StatusBarTest, RowsForALook)
{
    // A file that needs attention, with a band solo: the busiest the row gets.
    processor->analysisSource = (int) Processor::AnalysisSource::file;
    processor->auditionPath.channelSolo.store (AuditionPath::mid);
    processor->auditionPath.bandSolo.store (true);
    processor->liveInputState.store (Processor::running);
    bar->refresh();
    saveRow (*bar, "-file-band-solo");

    processor->analysisSource = (int) Processor::AnalysisSource::live;
    // Both solos are cleared, as either one would keep the row tinted and the first image's solo
    // would carry over into the second.
    processor->auditionPath.channelSolo.store (AuditionPath::stereo);
    processor->auditionPath.bandSolo.store (false);
    processor->liveInputState.store (Processor::failed);
    processor->liveInputHeadline = "INPUT FAILED";
    // A true peak of 0.4 dBTP is over full scale, which makes the verdict ATTENTION, code 2.
    plantLivePass (*processor, { .truePeakDbtp = 0.4f });
    bar->refresh();
    saveRow (*bar, "-failed-attention");
    EXPECT_EQ (bar->deliveryVerdict, 2);
    EXPECT_EQ (bar->liveInputChip.text, "LIVE FAILED");
}

} // namespace
} // namespace StatusBarPaintTests
