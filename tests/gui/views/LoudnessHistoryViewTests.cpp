#include "gui/views/LoudnessHistoryView.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

using namespace quillfen::test;

TEST (LoudnessHistoryView, ResetIsOfferedOnlyForTheLiveProgramme)
{
    auto p = makeQuietProcessor();
    LoudnessHistoryView view (*p);
    EXPECT_TRUE (view.hasViewReset());

    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    EXPECT_TRUE (view.hasViewReset()); // the view learns the source at its refresh
    view.refresh (0.0);
    EXPECT_TRUE (view.fileMode);
    EXPECT_FALSE (view.hasViewReset());

    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    view.refresh (0.0);
    EXPECT_TRUE (view.hasViewReset());
}

TEST (LoudnessHistoryView, ResetEmptiesTheLiveHistoriesAndNothingElse)
{
    auto p = makeQuietProcessor();
    auto& shortTerm = p->liveAnalyzer.getHistory (FileHistory::Series::shortTermLufs);
    shortTerm.prepare (16, 0.2);
    ASSERT_TRUE (shortTerm.append (0.2, -23.0f));
    ASSERT_TRUE (shortTerm.append (0.4, -22.0f));
    const auto generation = p->liveSessionGeneration.load();

    LoudnessHistoryView view (*p);
    view.onViewReset();

    EXPECT_EQ (shortTerm.getCount(), 0);
    EXPECT_EQ (shortTerm.getSize(), 16);
    EXPECT_EQ (p->liveSessionGeneration.load(), generation); // the measurements go on
}
