#pragma once
// "相関のKendallの検定(&K)": Kendall's test of y against each explanatory variable on the
// observations of the last run, with the exact-method question for small samples, the progress
// dialog and its stop during the enumeration, and the result box.
namespace curvalon {

class Progress;
class TAnalysis;

// Runs the test. The enumeration lets pending events run through the progress dialog, so the
// window repaints and the stop button is seen; the test works on its own copy of the
// observations, and a second start while one runs is ignored. False when nothing was shown
// (stopped, refused or already running).
bool RunKendallCommand(const TAnalysis& a, Progress& progress);

}  // namespace curvalon
