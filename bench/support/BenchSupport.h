#pragma once

// What the store benchmarks share: a native core that grants every write turn at once,
// a wait on the event loop, and a console reporter that prints each run's ratio to its
// bare-SQLite twin ("<name>_RawSqlite") after the runs.
#include "core/async/Future.h"
#include "services/database/service/NativeCoreLink.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pellum::bench {

//! Runs the event loop until \a future completes; its value or its error.
template<typename T>
T waitOnLoop(const Future<T>& future)
{
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.result();
}

//! Grants the write turns one at a time, as the native core does, and at once while none
//! is held: there is no native core in the benchmarks. Writes started inside a turn by
//! another task therefore wait for it instead of interleaving their transactions.
class ImmediateCore : public database::NativeCoreLink
{
public:
    void init(const std::string&, const std::string&) override {}
    Future<void> shutdown() override { return Future<void>::ready(); }
    Future<int64_t> dbWriteQueueAcquire() override
    {
        if (!m_held) {
            m_held = true;
            return Future<int64_t>::ready(++m_ticket);
        }
        m_waiting.emplace_back();
        return m_waiting.back().future();
    }
    void dbWriteQueueRelease(int64_t) override
    {
        if (m_waiting.empty()) {
            m_held = false;
            return;
        }
        Completer<int64_t> next = m_waiting.front();
        m_waiting.pop_front();
        next.complete(++m_ticket);
    }

private:
    int64_t m_ticket = 0;
    bool m_held = false;
    std::deque<Completer<int64_t>> m_waiting;
};

//! The most each run may take against its baseline, by the run's name without its settings
//! ("BM_X" of "BM_X/iterations:3/real_time"); printed after the run's ratio with whether
//! the ratio holds it.
using RatioGoals = std::map<std::string, double>;

//! " (goal: at most <goal>x, met)" or "..., NOT MET" for \a ratio.
std::string goalText(double ratio, double goal);

//! Prints the runs as usual and keeps each one's real time per iteration by its full name
//! ("BM_X/iterations:3/real_time"), for a benchmark that sets its own baseline.
class TimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    //! "ratio <label>: <ratio>" of the runs named \a ours and \a baseline, when both ran,
    //! and \a goal when it is above 0.
    void printRatio(const std::string& ours, const std::string& baseline, const char* label, double goal = 0) const;

private:
    std::map<std::string, double> m_times;
};

//! Prints the runs as usual and keeps each one's real time per iteration (and its
//! "statements" counter when it has one), to print the ratio of every run to its
//! bare-SQLite twin at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    //! "ratio <name> / bare SQLite: <ratio>", the statement counts of both runs where they
    //! were counted, and the run's goal among \a goals.
    void printRatios(const RatioGoals& goals = {}) const;

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_statements;
};

//! Starts the process's resident high-water mark over from what it holds now (Linux), so
//! that a phase's peak is not hidden by an earlier one.
void restartPeakResident();
//! The resident set's high-water mark ("VmHWM") in MB; 0 where it cannot be read.
double peakResidentMB();

//! The main of a store benchmark: the application object, database and lifecycle logs
//! off, the runs with a RatioReporter and its ratios printed at the end. \a beforeExit, when
//! given, runs after the ratios while the application object still lives: what a bench
//! made on first use and whose shutdown needs the event loop ends there.
int runWithRatios(int argc, char** argv, const std::function<void()>& beforeExit = {}, const RatioGoals& goals = {});

//! One ratio a benchmark prints after its runs: the run \a ours against the run \a baseline
//! (full names, "BM_X/real_time"), printed as "ratio <label>: <ratio>".
struct TimesRatio
{
    std::string ours;
    std::string baseline;
    std::string label;
    //! The most the ratio may be; 0 when the bench holds it to none.
    double goal = 0;
};

//! The main of a benchmark that sets its own baselines: the application object, the runs
//! with a TimesReporter and then each of \a ratios.
int runWithTimes(int argc, char** argv, const std::vector<TimesRatio>& ratios);
//! The same under an application object the caller made.
int runUnderAppWithTimes(int argc, char** argv, const std::vector<TimesRatio>& ratios);

} // namespace pellum::bench
