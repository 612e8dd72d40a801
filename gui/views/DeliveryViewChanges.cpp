// DeliveryView: the record of what paint draws, and the areas a refresh asks to repaint when
// it changed.
#include "gui/views/DeliveryView.h"

#include "gui/kit/Theme.h"

#include <tuple>

namespace
{
    using Snapshot = KestovarAnalyzer::DeliverySnapshot;

    // Every field of the records, so that a change anywhere counts.
    auto fieldsOf (const Snapshot& s)
    {
        // The tuple holds references, so comparing copies nothing, but the record must outlive the
        // tuple. A field added to the snapshot must be added here too, or a change in it alone
        // would leave the old picture standing.
        return std::tie (s.measured, s.elapsedSeconds, s.truePeakValid, s.truePeakDbtp, s.truePeakSeconds,
                         s.truePeakHostSeconds, s.truePeakHostTimeValid, s.truePeakInSettleWindow, s.complete,
                         s.unmeasuredSamples, s.correlationValid, s.minCorrelation, s.minCorrelationSeconds,
                         s.minCorrelationHostSeconds, s.minCorrelationHostTimeValid, s.clipFrames, s.clipEvents,
                         s.clipSeconds, s.truePeakOverEvents, s.truePeakOverSeconds, s.sustainedDc, s.dcSignedL,
                         s.dcSignedR, s.dcLevelL, s.dcLevelR, s.dcSecondsL, s.dcHostSecondsL, s.dcHostTimeValidL,
                         s.dcSecondsR, s.dcHostSecondsR, s.dcHostTimeValidR, s.dcDecisive);
    }

    auto fieldsOf (const MonoFoldEventRegion& r)
    {
        // The worst window's flags are listed one by one, so the flags type needs no comparison of
        // its own.
        return std::tie (r.startSample, r.endSample, r.worstLL, r.worstRR, r.worstLR, r.worstFlags.nonFinite,
                         r.worstFlags.outOfRange, r.worstFlags.partial, r.worstStartSample, r.generation, r.serial,
                         r.truncated);
    }

    // Leaves out the region array and the open region, which same() compares through the region
    // overload of fieldsOf().
    auto scalarFieldsOf (const MonoFoldConsequence& m)
    {
        return std::tie (m.enabled, m.configured, m.windowSeconds, m.hopSeconds, m.windowSamples, m.hopSamples,
                         m.sampleRate, m.generation, m.startSample, m.windowsSeen, m.droppedWindows,
                         m.nonFiniteWindows, m.outOfRangeWindows, m.foldInvalidWindows, m.invalidWindows,
                         m.staleWindows, m.samplesSeen, m.finalWindowPublished, m.shorterThanWindow,
                         m.partialWindowSeen, m.pendingWindows, m.partialWindowStart, m.qualifyingWindows, m.hasWorst,
                         m.worstLL, m.worstRR, m.worstLR, m.worstNonFinite, m.worstOutOfRange, m.worstPartial,
                         m.worstStartSample, m.regionsOpened, m.regionsClosed, m.regionsDisplaced, m.regionCount,
                         m.leastSevereIndex, m.regionOpen);
    }

    bool same (const MonoFoldConsequence& a, const MonoFoldConsequence& b)
    {
        if (scalarFieldsOf (a) != scalarFieldsOf (b) || fieldsOf (a.openRegion) != fieldsOf (b.openRegion))
            return false;
        // Slots past regionCount are compared as well. A difference in an unused slot costs at
        // most one needless building of the texts, since the Drawn records are compared
        // afterwards.
        for (size_t i = 0; i < a.regions.size(); ++i)
            if (fieldsOf (a.regions[i]) != fieldsOf (b.regions[i]))
                return false;
        return true;
    }

    auto fieldsOf (const DeliveryView::VisibleEvent& e)
    {
        return std::tie (e.kind, e.severity, e.startSeconds, e.hostSeconds, e.hostTimeValid, e.durationSeconds, e.level,
                         e.inSettleWindow, e.closed, e.correlationValid, e.correlation, e.keyStart, e.keyEnd, e.serial);
    }
}

// Starts from a default Drawn, which gives buildRows() the empty texts, zero status and set
// `scored` it expects. Whatever is not filled in stays at its default, so two records can be
// compared whole.
DeliveryView::Drawn DeliveryView::takeDrawn() const
{
    // The texts are those paint builds, from the same records.
    Drawn d;
    d.width = getWidth();
    d.height = getHeight();
    d.fileMode = fileMode;

    // The scope holds references to this view's snapshots and fold records, so it is used up here
    // and not kept.
    const auto scope = judgedScope();
    buildRows (scope.snapshot, scope.available, d.rows.data(), scope.monoFold, fileMode);
    d.verdict = overallVerdict (scope.snapshot, scope.available, scope.monoFold, fileMode);
    d.heading = headingText (scope, d.verdict);
    d.measured = Theme::mmss (scope.snapshot.elapsedSeconds);

    // In file mode the context stays default, and rowsLayout() likewise leaves its box empty.
    if (! fileMode)
        d.context = contextBox();

    d.logTitle = logTitle();
    d.notes = logNotes();
    if (shownCount == 0)
        d.emptyLog = emptyLogText();
    d.logLines = shownCount;
    // Entries keep the order of shownEvents, oldest first. With 3 shown, slots 0 to 2 are filled
    // and 3 to 11 stay empty, so no text from an earlier record can linger.
    for (int i = 0; i < shownCount; ++i)
    {
        const auto& entry = shownEvents[(size_t) i];
        d.log[(size_t) i] = { logTimeText (entry), logLineText (entry), entry.inSettleWindow };
    }
    return d;
}

void DeliveryView::takeInputs (Inputs& out) const
{
    out.width = getWidth();
    out.height = getHeight();
    out.fileMode = fileMode;
    out.fileReady = fileReady;
    out.passAvailable = passAvailable;
    out.eventLogValid = eventLogValid;
    out.filePhase = filePhase;
    out.scopeSegment = scopeBar.selectedIndex;
    // These two are read from the live analyzer in file mode too, because the DC row's texts
    // depend on its settings there as well.
    out.dcWarmupSamples = processor.liveAnalyzer.sustainedDcWarmupSamples.load();
    out.dcPersistenceSeconds = processor.liveAnalyzer.sustainedDcPersistenceSeconds.load();
    out.sessionSnapshot = sessionSnapshot;
    out.passSnapshot = passSnapshot;
    out.sessionMonoFold = sessionMonoFold;
    out.passMonoFold = passMonoFold;
    out.fileMonoFold = fileMonoFold;
    out.shownEvents = shownEvents;
    out.shownCount = shownCount;
    out.notShownAttention = notShownAttention;
    out.notShownReview = notShownReview;
    out.notShownTotal = notShownTotal;
    out.earlierEventDetails = earlierEventDetails;
    out.omittedMonoFoldRegions = omittedMonoFoldRegions;
}

bool DeliveryView::sameInputs (const Inputs& a, const Inputs& b)
{
    // The cheap scalars go first. shownCount is among them, so 3 entries against 4 ends here and
    // the loop below can use either count for both sides.
    if (std::tie (a.width, a.height, a.fileMode, a.fileReady, a.passAvailable, a.eventLogValid, a.filePhase, a.scopeSegment,
                  a.dcWarmupSamples, a.dcPersistenceSeconds, a.shownCount, a.notShownAttention, a.notShownReview,
                  a.notShownTotal, a.earlierEventDetails, a.omittedMonoFoldRegions)
        != std::tie (b.width, b.height, b.fileMode, b.fileReady, b.passAvailable, b.eventLogValid, b.filePhase, b.scopeSegment,
                     b.dcWarmupSamples, b.dcPersistenceSeconds, b.shownCount, b.notShownAttention, b.notShownReview,
                     b.notShownTotal, b.earlierEventDetails, b.omittedMonoFoldRegions))
        return false;

    if (fieldsOf (a.sessionSnapshot) != fieldsOf (b.sessionSnapshot) || fieldsOf (a.passSnapshot) != fieldsOf (b.passSnapshot))
        return false;
    if (! same (a.sessionMonoFold, b.sessionMonoFold) || ! same (a.passMonoFold, b.passMonoFold)
        || ! same (a.fileMonoFold, b.fileMonoFold))
        return false;

    // Only listed entries count; what lies in the slots beyond shownCount is never drawn.
    for (int i = 0; i < a.shownCount; ++i)
        if (fieldsOf (a.shownEvents[(size_t) i]) != fieldsOf (b.shownEvents[(size_t) i]))
            return false;
    return true;
}

void DeliveryView::addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const
{
    // Another size or mode moves the boxes themselves, so areas taken from the new layout alone
    // would miss pixels of the old picture.
    if (before.width != now.width || before.height != now.height || before.fileMode != now.fileMode)
    {
        areas.add (getLocalBounds());
        return;
    }

    // Each part is drawn inside its own box, the rows even clipped to theirs: its pixels
    // alone are asked for.
    const auto layout = layoutFor (now.width, now.height);
    // The integer container is passed on purpose: the float overload of add() would widen the area
    // by a pixel beyond the box. The verdict is compared besides the heading text because it is a
    // separate part of the record.
    if (before.heading != now.heading || before.measured != now.measured || before.verdict != now.verdict)
        areas.add (layout.heading.getSmallestIntegerContainer());

    const auto rows = rowsLayout (layout.rows, now.fileMode);
    // Rows are judged separately, so a new true-peak reading that leaves the other texts alone
    // asks for row 0 only.
    for (size_t i = 0; i < (size_t) rowCount; ++i)
        if (! (before.rows[i] == now.rows[i]))
            areas.add (rows.rows[i].getSmallestIntegerContainer());
    if (! (before.context == now.context))
        areas.add (rows.contextBox.getSmallestIntegerContainer());

    // The log is one area, since a new entry moves the others: with A and B listed it shows B, A,
    // and adding C makes that C, B, A. Comparing the whole arrays is sound because unused slots
    // are empty in both records.
    if (before.logTitle != now.logTitle || before.emptyLog != now.emptyLog || before.logLines != now.logLines
        || before.log != now.log || ! (before.notes == now.notes))
        areas.add (layout.log.getSmallestIntegerContainer());
}

// Works in two stages: the raw inputs decide whether texts are built at all, then the built texts
// decide which areas are asked for. A reading that changes below its displayed precision passes
// the first stage but requests nothing in the second.
void DeliveryView::repaintIfChanged()
{
    // Most ticks find every record as it was: then no text is built and nothing is asked.
    takeInputs (inputs);
    // One flag covers both lastInputs and lastRequest. While it is false the comparison is
    // skipped, and requestChanges() asks for the whole view and sets it.
    if (lastRequestValid && sameInputs (inputs, lastInputs))
        return;
    // The inputs just taken become the kept ones without a second copy. The old ones left in
    // `inputs` are scratch, overwritten by takeInputs() on the next call; takeDrawn() reads the
    // view's members, not either record.
    std::swap (inputs, lastInputs);

    auto now = takeDrawn();
    changedAreas.requestChanges (*this, lastRequest, lastRequestValid, std::move (now),
                                 [this] (const Drawn& before, const Drawn& after, ChangedAreas& areas)
                                 { addChangedAreas (before, after, areas); });
}
