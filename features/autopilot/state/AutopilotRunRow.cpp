/*
 * Turns one extraction run into a row of finished strings. What the activity says of the run now
 * is asked first, then whether it was interrupted, and the stored status comes last; the first
 * answer that fits sets mark and text. A row is a snapshot and does not follow the run, so it has
 * to be built anew to show a change.
 */
#include "features/autopilot/state/AutopilotRunRow.h"

#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotDates.h"

#include <cmath>

namespace pellum::autopilot {

AutopilotRunRow AutopilotRunRow::of(const AutopilotActivity& activity, const extraction::ExtractionRun& run,
                                    const QString& label)
{
    using extraction::ExtractionRunStatus;
    const AutopilotActivityPorts& ports = activity.ports();
    const auto text = [&ports](const char* key, QStringList args = {}) {
        return ports.text(QString::fromLatin1(key), std::move(args));
    };
    AutopilotRunRow row;
    row.valid = true;
    row.uid = run.uid();
    row.label = label.isEmpty() ? dates::monthDay(run.startedAt()) + QStringLiteral("  ") + dates::timeOfDay(run.startedAt())
                                : label;
    const int records = run.draftsCreated() + run.draftsUpdated();
    // Has to come before the status switch, where a run still stored as planned or running would
    // get the failed text.
    if (activity.isInProgress(run)) {
        const std::optional<double> progress = activity.progressOf(&run);
        row.mark = QStringLiteral("progress");
        row.progress = progress.value_or(0);
        // A progress of 0.456 reads as 46 percent; with none known the ring stays at 0 and the
        // text carries no number.
        row.text = progress ? text("settings.ai_autopilot.run_in_progress_percent",
                                   {QString::number(std::lround(*progress * 100))})
                            : text("settings.ai_autopilot.run_in_progress");
        return row;
    }
    if (run.wasInterrupted()) {
        row.mark = QStringLiteral("warning");
        row.text = text("settings.ai_autopilot.run_interrupted");
        return row;
    }
    switch (run.status()) {
    case ExtractionRunStatus::done:
        row.mark = QStringLiteral("check");
        row.text = records == 0 ? text("settings.ai_autopilot.run_nothing_new")
                                : ports.plural(QStringLiteral("settings.ai_autopilot.run_extracted"), records);
        break;
    case ExtractionRunStatus::partial:
        // With 0 chunks done and 0 failed the run reads as cancelled; 3 done and 1 failed gives
        // the warning.
        if (run.chunksDone() + run.chunksFailed() == 0) {
            row.mark = QStringLiteral("stop");
            row.text = text("settings.ai_autopilot.run_cancelled");
        } else {
            row.mark = QStringLiteral("warning");
            row.text = text("settings.ai_autopilot.run_partial");
        }
        break;
    case ExtractionRunStatus::awaitingConsent:
        row.mark = QStringLiteral("warning");
        row.text = text("settings.ai_autopilot.run_partial");
        break;
    case ExtractionRunStatus::cancelled:
        row.mark = QStringLiteral("stop");
        row.text = text("settings.ai_autopilot.run_cancelled");
        break;
    // Planned and running get here only when the activity does not see the run in progress, so
    // they count as failed.
    case ExtractionRunStatus::planned:
    case ExtractionRunStatus::running:
    case ExtractionRunStatus::failed:
        row.mark = QStringLiteral("warning");
        row.text = text("settings.ai_autopilot.run_failed");
        break;
    }
    return row;
}

} // namespace pellum::autopilot
