#include "window/KendallCommand.h"

#include "analyses/KendallTest.h"
#include "app/SecondaryAnalyses.h"

namespace curvalon {

bool RunKendallCommand(const TAnalysis& a, Progress& progress) {
  // The progress dialog is shared: a second test started from the menu while the first one
  // lets events run would take it over.
  static bool running = false;
  if (running) return false;
  struct Running {
    Running() { running = true; }
    ~Running() { running = false; }
  } guard;
  const TAnalysisObservations obs(a);
  const bool shown = KendallTest(obs.input(), progress).has_value();
  progress.Finish();
  return shown;
}

}  // namespace curvalon
