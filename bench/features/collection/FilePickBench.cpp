// A batch of 20 picked files, one of them 500 MB, from the pick to the file field's new
// value: the editor's batch resolving each file into a private copy in pieces (the copy
// the picker makes), beside a bare QFile::copy of the same files. Prints the ratio and
// the growth of the peak resident memory over each run (no whole-file reads).
#include "bench/support/BenchSupport.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/files/bindings/FormatDetection.h"
#include "services/files/models/AppFile.h"
#include "services/files/service/FileCopy.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace pellum::bench {
namespace file_pick_bench {

// Writes a set of source files to a temporary folder once, then has two benchmarks copy them all
// into its "copies" subfolder. One drives the file field's editor through ports that answer at
// once, the other calls Qt's copy directly. Both take their sources and target names from the same
// static batch, and both empty the subfolder with the clock paused, so each iteration starts
// without copies.
constexpr int kFiles = 20;
constexpr qint64 kLarge = 500LL * 1024 * 1024;
constexpr qint64 kSmall = 2LL * 1024 * 1024;

// The value is the highest point the process has reached so far and never falls. A difference of
// two readings therefore shows only growth beyond all earlier peaks, including those of a
// benchmark that ran before.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Batch
{
    QTemporaryDir dir;
    std::vector<files::PickedFileRef> refs;

    Batch()
    {
        // Files are written in whole blocks of 1 MiB: 500 for the large one and 2 for each of the
        // others, 538 MiB in all. A size that is no multiple of the block would be rounded up.
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("file-%1.pdf").arg(i);
            QFile out(dir.filePath(name));
            if (!out.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the batch");
            const qint64 size = i == 0 ? kLarge : kSmall;
            for (qint64 written = 0; written < size; written += block.size())
                out.write(block);
            refs.push_back({out.fileName(), name});
        }
        // The folder has to exist before the first copy, because QFile::copy does not create
        // missing directories.
        QDir().mkpath(dir.filePath(QStringLiteral("copies")));
    }
    QString target(const QString& name) const
    {
        // The fresh UUID keeps targets apart when the same file is copied again; QFile::copy
        // refuses to overwrite an existing file.
        return dir.filePath(QStringLiteral("copies/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + '-' + name);
    }
    void clearCopies() const
    {
        QDir copies(dir.filePath(QStringLiteral("copies")));
        // This removes the folder itself along with its contents, so it is created again for the
        // next iteration.
        copies.removeRecursively();
        QDir().mkpath(copies.path());
    }
};

Batch& batch()
{
    static Batch b;
    return b;
}

// Turns the event loop while waiting, so work that is posted to this thread can run and complete
// the future.
void waitFor(const Future<void>& future)
{
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    future.result();
}

void BM_FilePick20(benchmark::State& state)
{
    using namespace collection;
    const Batch& b = batch();
    SchemaField::Common common;
    common.uid = QStringLiteral("files");
    common.collection = QStringLiteral("c-1");
    common.name = QStringLiteral("Files");
    const auto field = std::make_shared<FileSchemaField>(common, files::FileType::other, true);
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    make.uid = QStringLiteral("r1");
    make.organisationId = QStringLiteral("org-1");
    const auto record = std::make_shared<const Record>(Record::make(make));

    FileWidgetPorts ports;
    // Answers at once with the prepared files, so no dialog is part of the measured time.
    ports.pickFileRefs = [&b](std::vector<files::FileType>) {
        return Future<std::vector<files::PickedFileRef>>::ready(b.refs);
    };
    // The copy is done before the ready future is returned, so its whole cost falls inside pick().
    ports.resolveFileRef = [&b](files::PickedFileRef ref, std::vector<files::FileType>) {
        const QString target = b.target(ref.name);
        files::copyFile(ref.path, target);
        // The format is given rather than detected: the files hold nothing but the letter x, and
        // detection would add time the baseline does not have.
        files::FormatDetection detected;
        detected.fileType = files::FileType::document;
        detected.documentFormat = QStringLiteral("pdf");
        return Future<std::shared_ptr<files::AppFile>>::ready(files::AppFile::create(target, ref.name, detected));
    };
    ports.showError = [](const QString&) {};
    std::size_t added = 0;
    const long before = peakKilobytes();
    for (auto _ : state) {
        // Each iteration gets a new editor with no earlier value, so the reported value should
        // hold exactly the 20 files of this batch.
        FileWidgetState editor(ports, field, nullptr, [&added](FieldValuePtr value) {
            added = std::dynamic_pointer_cast<const FileValue>(value)->files().size();
        }, record, false, false);
        waitFor(editor.pick());
        // Checking the count and deleting the copies happen off the clock.
        state.PauseTiming();
        if (added != std::size_t(kFiles))
            state.SkipWithError("the batch did not add every file");
        b.clearCopies();
        state.ResumeTiming();
    }
    // Kilobytes divided by 1024, over all iterations together: a growth of 3072 shows as 3.
    state.counters["peak_growth_MB"] = double(peakKilobytes() - before) / 1024.0;
}
// Wall time is used because waiting for the disk hardly shows in CPU time. These settings add
// "/iterations:3/real_time" to the name, which main repeats when it asks for the ratio.
BENCHMARK(BM_FilePick20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FilePick20_QFileCopy(benchmark::State& state)
{
    const Batch& b = batch();
    const long before = peakKilobytes();
    for (auto _ : state) {
        for (const files::PickedFileRef& ref : b.refs) {
            // The same sources and the same kind of target as in the editor's run, so the two
            // differ only in what does the copying.
            if (!QFile::copy(ref.path, b.target(ref.name)))
                state.SkipWithError("QFile::copy failed");
        }
        state.PauseTiming();
        b.clearCopies();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = double(peakKilobytes() - before) / 1024.0;
}
BENCHMARK(BM_FilePick20_QFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace file_pick_bench
} // namespace pellum::bench

int main(int argc, char** argv)
{
    using namespace pellum::bench::file_pick_bench;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The 500 MB file is written once, before the first timed run, so the page cache
    // serves both kinds of copy alike.
    batch();
    pellum::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FilePick20/iterations:3/real_time", "BM_FilePick20_QFileCopy/iterations:3/real_time",
                        "file pick of 20 files / QFile::copy");
    benchmark::Shutdown();
    return 0;
}
