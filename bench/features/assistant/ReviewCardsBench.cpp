// The review cards of the assistant's transcript over a run of 5,000 drafted records in 20
// collections. One review notification read again by 20 cards, each over all of the run's
// references, against one read of the review states of all 5,000 uids; and a run card under
// a burst of 200 chunk notifications (the reads it issues counted), against turning one
// read of the run's records into references. The review and extraction answer at once from
// memory, so what is timed is the cards' own work; the ratios are printed after the runs.
#include "bench/support/BenchSupport.h"
#include "features/assistant/state/CollectionReviewCardsState.h"
#include "features/assistant/state/ExtractionRunCardState.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace pellum;
using assistant::CollectionReviewCardsState;
using assistant::ExtractionRunCardState;
using collection::RecordReviewState;

// Times two kinds of card, fed by ports that answer from memory, against the bare work each rests
// on. Twenty review cards share one static set of review states; they are notified together, and
// the event loop is then drained so that their answers land inside the timed iteration. The run
// card's reads stay open until the benchmark completes them, so a whole burst can arrive while one
// is pending. Both card benchmarks check the outcome after the loop, so a card that did nothing
// cannot pass as a fast one.
constexpr int kRecords = 5000;
constexpr int kCollections = 20;
constexpr int kCards = 20;
constexpr int kChunks = 200;

// Spreads records round robin: record 45 falls in c5, and each of the 20 collections gets 250 of
// the 5,000.
QString collectionOf(int i)
{
    return QStringLiteral("c%1").arg(i % kCollections);
}

//! The run's records as this device's review states hold them: a third reviewed, one in
//! fifty being declined, the rest waiting.
struct RunStates
{
    RunStates()
    {
        for (int i = 0; i < kRecords; ++i) {
            const QString uid = QStringLiteral("r%1").arg(i);
            states.insert(uid, RecordReviewState{collectionOf(i), QStringLiteral("me"), i % 50 == 0, i % 3 == 0, false});
            refs.push_back({uid, collectionOf(i), std::nullopt});
        }
    }
    // Looks the uids up one by one. A uid without a state is left out, and one given twice yields
    // one entry, so the result can be smaller than the list.
    QHash<QString, RecordReviewState> statesOf(const QStringList& uids) const
    {
        QHash<QString, RecordReviewState> out;
        out.reserve(uids.size());
        for (const QString& uid : uids)
            if (const auto it = states.constFind(uid); it != states.constEnd())
                out.insert(uid, *it);
        return out;
    }
    QHash<QString, RecordReviewState> states;
    std::vector<review::ReviewRef> refs;
};

const RunStates& runStates()
{
    // Built on the first call and kept until the program ends, so ports may hold a reference to
    // it. The callers ask for it before their loops, which keeps the building untimed.
    static const RunStates states;
    return states;
}

assistant::AssistantTexts benchTexts()
{
    return {[](const QString& key) { return key; }, [](const QString& key, qint64 n) { return key + QString::number(n); }, {}};
}

void BM_ReviewCardsNotification(benchmark::State& state)
{
    const RunStates& run = runStates();
    // Declared before the cards and so destroyed after them, as the follow port handed to each
    // card refers to this vector.
    std::vector<std::function<void()>> notifies;
    std::vector<std::unique_ptr<CollectionReviewCardsState>> cards;
    for (int c = 0; c < kCards; ++c) {
        CollectionReviewCardsState::Ports ports;
        ports.statesOf = [&run](QStringList uids) {
            return Future<QHash<QString, RecordReviewState>>::ready(run.statesOf(uids));
        };
        ports.pendingChanges = [](const std::vector<review::ReviewRef>&) { return QHash<QString, QString>{}; };
        // Keeps the card's callback for the loop to call. The function given back does nothing, so
        // callbacks stay in the list and must not be called once the cards are gone.
        ports.follow = [&notifies](std::function<void()> changed) -> std::function<void()> {
            notifies.push_back(std::move(changed));
            return [] {};
        };
        ports.collection = [](const QString& uid) -> std::optional<collection::Collection> {
            collection::Collection::Make make;
            make.uid = uid;
            make.organisation = QStringLiteral("org");
            make.name = uid;
            return collection::Collection::make(std::move(make));
        };
        ports.texts = benchTexts();
        cards.push_back(std::make_unique<CollectionReviewCardsState>(std::move(ports)));
        cards.back()->setRefs(run.refs);
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (const std::function<void()>& notify : notifies)
            notify();
        // Draining inside the iteration counts the work that cards put off to the event loop as
        // part of the notification.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(cards.back()->cards().size());
    }
    // Each of the 20 collections has records, so any other number of cards turns the result into
    // an error.
    if (cards.back()->cards().size() != kCollections)
        state.SkipWithError("the cards do not count every collection");
}

void BM_StatesOfAllUids(benchmark::State& state)
{
    const RunStates& run = runStates();
    QStringList uids;
    for (const review::ReviewRef& ref : run.refs)
        uids << ref.record;
    for (auto _ : state)
        benchmark::DoNotOptimize(run.statesOf(uids).size());
}

ExtractionRunCardState::RunRecords runRecords()
{
    ExtractionRunCardState::RunRecords records;
    for (int i = 0; i < kRecords; ++i) {
        collection::Record::Make make;
        make.uid = QStringLiteral("r%1").arg(i);
        make.collection = collectionOf(i);
        make.organisationId = QStringLiteral("org");
        records.second.push_back(collection::Record::make(std::move(make)));
    }
    return records;
}

void BM_RunCardChunkBurst(benchmark::State& state)
{
    const ExtractionRunCardState::RunRecords records = runRecords();
    std::function<void()> notify;
    // The open reads, oldest first; a read stays unanswered until drain completes it.
    std::vector<std::shared_ptr<Completer<ExtractionRunCardState::RunRecords>>> pending;
    int reads = 0;
    ExtractionRunCardState::Ports ports;
    ports.ensureRun = [](const QString&) {};
    ports.recordsForRun = [&](QString) {
        ++reads;
        pending.push_back(std::make_shared<Completer<ExtractionRunCardState::RunRecords>>());
        return pending.back()->future();
    };
    ports.runStatus = [](const QString&) -> std::optional<extraction::ExtractionRunStatus> { return std::nullopt; };
    ports.follow = [&notify](std::function<void()> changed) {
        notify = std::move(changed);
        return std::function<void()>([] {});
    };
    ExtractionRunCardState card(std::move(ports));
    card.setRunUid(QStringLiteral("run-1"));
    // Answers open reads until none is left, including those the card starts in reply to an
    // answer. The completer is taken out before it completes, because completing it or processing
    // events can call recordsForRun, which appends to the same vector.
    const auto drain = [&] {
        while (!pending.empty()) {
            auto next = pending.front();
            pending.erase(pending.begin());
            next->complete(records);
            QCoreApplication::processEvents();
        }
    };
    // Settles the reads begun while the card was set up; the count is then zeroed so that they
    // stay out of the bursts' figure.
    drain();
    reads = 0;
    int bursts = 0;
    for (auto _ : state) {
        // No event is processed between the calls, so the card gets all 200 notifications before
        // any read of this burst is answered.
        for (int chunk = 0; chunk < kChunks; ++chunk)
            notify();
        drain();
        ++bursts;
    }
    // 40 reads over 20 bursts would give 2; the max keeps the division defined if no burst ran.
    state.counters["reads_per_burst"] = double(reads) / std::max(1, bursts);
    if (card.reviewRefs().size() != std::size_t(kRecords))
        state.SkipWithError("the run card does not show the run's records");
}

void BM_RecordsForRunOnce(benchmark::State& state)
{
    const ExtractionRunCardState::RunRecords records = runRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExtractionRunCardState::refsOf(records).size());
}

// The fixed count and the real time both enter the reported name, as in
// BM_StatesOfAllUids/iterations:20/real_time. The strings in main must match it, so a new count
// here has to be carried over there.
BENCHMARK(BM_ReviewCardsNotification)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StatesOfAllUids)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RunCardChunkBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RecordsForRunOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithTimes(
        argc, argv,
        {{"BM_ReviewCardsNotification/iterations:20/real_time", "BM_StatesOfAllUids/iterations:20/real_time",
          "20 review cards per notification / one read of all states"},
         {"BM_RunCardChunkBurst/iterations:20/real_time", "BM_RecordsForRunOnce/iterations:20/real_time",
          "run card under 200 chunk notifications / one read of its records"}});
}
