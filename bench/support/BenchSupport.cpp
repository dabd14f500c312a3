/*
 * Runs the registered benchmarks with a console reporter that also remembers each run's time, then
 * prints how those times compare. RatioReporter pairs a benchmark with its _RawSqlite twin by
 * name, while TimesReporter divides the pairs its caller lists. Two separate helpers restart and
 * read the process's peak resident memory through /proc.
 */
#include "bench/support/BenchSupport.h"

#include <QtCore/QLoggingCategory>

#include <cstdio>

namespace pellum::bench {

std::string goalText(double ratio, double goal)
{
    char text[64];
    std::snprintf(text, sizeof text, " (goal: at most %gx, %s)", goal, ratio <= goal ? "met" : "NOT MET");
    return text;
}

void TimesReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

void TimesReporter::printRatio(const std::string& ours, const std::string& baseline, const char* label,
                               double goal) const
{
    const auto own = m_times.find(ours);
    const auto bare = m_times.find(baseline);
    // Nothing is printed when a filter left either benchmark out or the baseline's time is zero,
    // which also avoids dividing by it.
    if (own == m_times.end() || bare == m_times.end() || bare->second <= 0)
        return;
    const double ratio = own->second / bare->second;
    std::printf("ratio %s: %.2f%s\n", label, ratio, goal > 0 ? goalText(ratio, goal).c_str() : "");
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // This is the time per iteration in the run's own unit, so a ratio has meaning only
        // between benchmarks registered with the same unit. A later run of the same name replaces
        // the earlier one.
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        if (const auto it = run.counters.find("statements"); it != run.counters.end())
            m_statements[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::printRatios(const RatioGoals& goals) const
{
    const std::string suffix = "_RawSqlite";
    for (const auto& [name, raw] : m_times) {
        const auto at = name.find(suffix);
        if (at == std::string::npos)
            continue;
        // BM_X_RawSqlite/iterations:3 becomes BM_X/iterations:3: only the suffix is cut out, so
        // the options after it must be the same for both.
        const std::string own = name.substr(0, at) + name.substr(at + suffix.size());
        const auto it = m_times.find(own);
        if (it == m_times.end() || raw <= 0)
            continue;
        const double ratio = it->second / raw;
        std::printf("ratio %s / bare SQLite: %.2f", own.c_str(), ratio);
        const auto ours = m_statements.find(own);
        const auto bare = m_statements.find(name);
        if (ours != m_statements.end() && bare != m_statements.end())
            std::printf(" (statements %.0f against %.0f)", ours->second, bare->second);
        // Goals are keyed by the name up to the first slash, so one goal covers all variants of a
        // benchmark.
        if (const auto goal = goals.find(own.substr(0, own.find('/'))); goal != goals.end())
            std::printf("%s", goalText(ratio, goal->second).c_str());
        std::printf("\n");
    }
}

void restartPeakResident()
{
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 sets the kernel's peak (VmHWM) back to the present resident size, so a later
        // peakResidentMB() covers only what ran since.
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

double peakResidentMB()
{
    double kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1)
                break;
        std::fclose(status);
    }
    return kilobytes / 1024.0;
}

int runWithRatios(int argc, char** argv, const std::function<void()>& beforeExit, const RatioGoals& goals)
{
    QCoreApplication app(argc, argv);
    // The stores' statements run on the connection's worker thread: the benchmarks use wall time.
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\ncore.lifecycle.info=false"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(goals);
    // Runs while app is still alive, so the callback can wait on the event loop.
    if (beforeExit)
        beforeExit();
    benchmark::Shutdown();
    return 0;
}

int runWithTimes(int argc, char** argv, const std::vector<TimesRatio>& ratios)
{
    QCoreApplication app(argc, argv);
    return runUnderAppWithTimes(argc, argv, ratios);
}

// Makes no QCoreApplication, for callers that already have one, since Qt allows one at a time.
int runUnderAppWithTimes(int argc, char** argv, const std::vector<TimesRatio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const TimesRatio& ratio : ratios)
        reporter.printRatio(ratio.ours, ratio.baseline, ratio.label.c_str(), ratio.goal);
    benchmark::Shutdown();
    return 0;
}

} // namespace pellum::bench
