// The file field editor over a scripted picker, a recording opener and a fake player: the
// labels and chips, a batch of picked files with its running value, refusals, the editor
// going away, removal, where files may open from, and the media viewer's video.
#include "core/async/Clock.h"
#include "core/ui/VideoPlayer.h"
#include "features/collection/field_editors/FieldEditorStates.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/MediaViewerState.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/files/bindings/FormatDetection.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace pellum::test {
namespace file_field_editor_test {

using namespace collection;
using files::FileType;
using files::RemoteFile;

// Without a path the file lands in the folder of the record the fixture builds, so stored("a.pdf")
// lies at org-1/c-1/r1/a.pdf. It is marked as uploaded, which sets it apart from a freshly picked
// file, where the tests expect uploaded to be false.
RemoteFile stored(const QString& name, FileType type, const QString& path = {})
{
    RemoteFile f;
    f.name = name;
    f.path = path.isEmpty() ? QStringLiteral("org-1/c-1/r1/") + name : path;
    f.fileType = type;
    f.uploaded = true;
    return f;
}

//! Records what the opener was asked to do.
struct OpenerLog
{
    // The three lists stay apart so that a test can tell which way a file was opened, and not only
    // that something happened.
    QStringList opened;
    QStringList shown;
    QStringList addresses;
};

// Holds the folders, the record and the logs that the port lambdas write to. Those lambdas capture
// this, so an editor or viewer built from them must not outlive the fixture; locals of a test body
// are gone before it is destroyed.
class FileEditorWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, so no test works
        // on paths below a folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        await(paths.initialize());

        Record::Make make;
        make.collection = QStringLiteral("c-1");
        make.uid = QStringLiteral("r1");
        make.organisationId = QStringLiteral("org-1");
        record = std::make_shared<const Record>(Record::make(make));
    }
    std::shared_ptr<const FileSchemaField> field(FileType type, bool multiple) const
    {
        SchemaField::Common common;
        common.uid = QStringLiteral("files");
        common.collection = QStringLiteral("c-1");
        common.name = QStringLiteral("Files");
        return std::make_shared<FileSchemaField>(common, type, multiple);
    }
    // Builds a value as if it had been saved before. The fixed id 41 lets a test show that a
    // change keeps the id, while an editor started without a value hands on one that has no id.
    std::shared_ptr<const FileValue> valueOf(const std::shared_ptr<const FileSchemaField>& f,
                                             std::vector<RemoteFile> files) const
    {
        FieldValue::Common common = FieldValue::fresh(f, QStringLiteral("r1"));
        common.id = 41;
        return std::make_shared<FileValue>(common, std::move(files));
    }

    //! A local file the scripted picker hands out, of the kind its name says.
    std::shared_ptr<files::AppFile> localFile(const files::PickedFileRef& ref) const
    {
        // The file is really written, at the path the picker promised. It happens at resolve time,
        // so a picked name has no file on disk until its turn comes.
        QFile out(ref.path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("bytes");
        files::FormatDetection detected;
        // Only the suffix decides, and it is case sensitive: "4.png" becomes an image, every other
        // name becomes a pdf document. The content is the same few bytes either way.
        if (ref.name.endsWith(QStringLiteral(".png"))) {
            detected.fileType = FileType::image;
            detected.imageContainer = files::ImageContainer::png;
        } else {
            detected.fileType = FileType::document;
            detected.documentFormat = QStringLiteral("pdf");
        }
        return files::AppFile::create(ref.path, ref.name, detected);
    }

    // The checks run against real paths on disk, while the three ports with an outward effect only
    // write to the log, so no test starts another program.
    FileOpening opening()
    {
        FileOpening::Ports p;
        p.localPath = [this](const RemoteFile& f) { return f.localPath(storage()); };
        p.thumbnail = [this](const RemoteFile& f) { return f.thumbnail(storage()); };
        p.storageRoot = [this] { return paths.permanentRoot() + QStringLiteral("/storage"); };
        p.storageAddress = [] { return QUrl(QStringLiteral("http://127.0.0.1:54321/storage/v1")); };
        // isFile() is false for a folder as well as for a missing path, so a folder does not count
        // as a local copy.
        p.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
        p.openLocal = [this](const QString& path) { opener.opened << path; };
        p.showInFileManager = [this](const QString& path) { opener.shown << path; };
        p.openAddress = [this](const QUrl& address) { opener.addresses << address.toString(); };
        return FileOpening(std::move(p));
    }

    //! The picker answers \a picked (names; "bad" ones are refused); each resolve waits
    //! for the test unless \a immediate.
    FileWidgetPorts ports(QStringList picked, bool immediate = true)
    {
        FileWidgetPorts p;
        // The names are captured by value, so each pick of the same editor gives the same answer.
        // An empty list stands for a cancelled dialog: the future succeeds with no refs.
        p.pickFileRefs = [this, picked](std::vector<FileType> types) {
            pickedKinds = types;
            std::vector<files::PickedFileRef> refs;
            for (const QString& name : picked)
                refs.push_back({dir.filePath(name), name});
            return Future<std::vector<files::PickedFileRef>>::ready(refs);
        };
        // The refusal is tested first, so a "bad" name fails at once even when the other files are
        // held back for the test.
        p.resolveFileRef = [this, immediate](files::PickedFileRef ref, std::vector<FileType>) {
            if (ref.name.startsWith(QStringLiteral("bad")))
                return Future<std::shared_ptr<files::AppFile>>::failed(
                    std::make_exception_ptr(std::runtime_error("Picked file is not one of the allowed types")));
            if (immediate)
                return Future<std::shared_ptr<files::AppFile>>::ready(localFile(ref));
            // The future is taken from the completer after it has been placed in the queue, so
            // finishResolving() completes the very one the editor waits on.
            resolving.emplace_back(ref, Completer<std::shared_ptr<files::AppFile>>());
            return resolving.back().second.future();
        };
        p.showError = [this](const QString& key) { errors << key; };
        p.opening = opening();
        // Only the playback setup is filled in here, with no player factory. A test that opens the
        // viewer from an editor puts viewerPorts() in place of this.
        p.viewer.initializePlayback = [] { return Future<void>::ready(); };
        return p;
    }

    // With editable false the change handler stays empty, which alone makes the editor read-only,
    // since the record is passed in both cases. Every value handed on is added to saved, so its
    // size is the number of changes.
    std::unique_ptr<FileWidgetState> editor(FileWidgetPorts p, std::shared_ptr<const FileSchemaField> f,
                                            std::shared_ptr<const FileValue> value, bool editable = true)
    {
        FileWidgetState::OnChanged onChanged;
        if (editable)
            onChanged = [this](FieldValuePtr v) { saved.push_back(std::dynamic_pointer_cast<const FileValue>(v)); };
        return std::make_unique<FileWidgetState>(std::move(p), std::move(f), std::move(value), onChanged, record,
                                                 false, false);
    }

    // Finishes the oldest held file; the queue must not be empty. The names are references into
    // the front entry, so it is completed before it is popped. Completing it may make the editor
    // ask for the next file, and a deque keeps references to its elements valid when one is added
    // at the end.
    void finishResolving()
    {
        auto& [ref, completer] = resolving.front();
        completer.complete(localFile(ref));
        resolving.pop_front();
        settle();
    }

    // Puts a copy where the storage itself would look for the file, so a later stepFor() finds it.
    // The parent folders come first because QFile does not create them. The returned path is what
    // a test expects to see opened.
    QString writeLocalCopy(const RemoteFile& file)
    {
        const QString path = file.localPath(storage());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        return path;
    }

    // Built anew on each call around a pointer to the fixture's paths, so the result must not be
    // kept beyond the fixture.
    files::FileStorage storage() const { return {&paths, nullptr, {}, ::pellum::test::realMediaLibrary()}; }

    // Declared before paths, whose lambdas read it, so it is also destroyed after them. Its
    // destructor deletes the folder with everything the test wrote.
    QTemporaryDir dir;
    // Mutable because storage() and the helpers that call it are const, yet a plain pointer to
    // this member is handed out.
    mutable files::FilePaths paths{{[this] { return dir.filePath(QStringLiteral("tmp")); },
                            [this] { return dir.filePath(QStringLiteral("support")); }}};
    std::shared_ptr<const Record> record;
    std::vector<std::shared_ptr<const FileValue>> saved;
    QStringList errors;
    std::vector<FileType> pickedKinds;
    // Picked files whose resolve is still open, oldest first. They belong to the fixture and not
    // to the editor, so a test can still finish one after its editor is gone.
    std::deque<std::pair<files::PickedFileRef, Completer<std::shared_ptr<files::AppFile>>>> resolving;
    OpenerLog opener;
};

// An empty name falls back to the last part of the path, so "a/b/photo.jpg" gives "photo". Only
// the last suffix goes, which turns "Report.final.PDF" into "Report.final", and a dot in first
// place starts no suffix, so ".env" stays whole.
TEST(FileLabels, NamesLoseTheirLastExtensionUnlessItIsTheWholeName)
{
    const struct
    {
        const char* name;
        const char* path;
        const char* label;
    } cases[] = {
        {"Report.final.PDF", "o/c/r/1.pdf", "Report.final"},
        {"", "a/b/photo.jpg", "photo"},
        {".env", "o/c/r/2", ".env"},
        {"notes", "o/c/r/3", "notes"},
        {"", "plain", "plain"},
    };
    for (const auto& c : cases) {
        RemoteFile f;
        f.name = QString::fromUtf8(c.name);
        f.path = QString::fromUtf8(c.path);
        EXPECT_EQ(FileWidgetState::cleanLabel(f), QString::fromUtf8(c.label)) << c.name << " " << c.path;
    }
}

TEST(FileChips, TwoOnOneLineFourOrThreeAndABadgeOtherwiseEveryOneShownInFull)
{
    const struct
    {
        int count;
        bool singleLine;
        bool showAll;
        // The first number is the chips shown and the second the files behind the badge; in each
        // row they add up to count. Without a single line four files all fit, but five give three
        // chips and a badge for two, because the badge takes the fourth place. A single line stops
        // at two, so three files give two chips and a badge for one.
        FileChipLayout layout;
    } cases[] = {
        {5, true, false, {2, 3, false}},  {5, false, false, {3, 2, false}}, {4, false, false, {4, 0, false}},
        {5, false, true, {5, 0, true}},   {1, true, false, {1, 0, false}},  {0, false, false, {0, 0, false}},
        {2, true, false, {2, 0, false}},  {3, true, false, {2, 1, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileWidgetState::chipLayout(c.count, c.singleLine, c.showAll), c.layout)
            << c.count << " singleLine " << c.singleLine << " showAll " << c.showAll;
}

TEST_F(FileEditorWorld, TheOverflowChipListsTheHiddenLabels)
{
    const auto f = field(FileType::other, true);
    std::vector<RemoteFile> five;
    for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.final.pdf", "e.png"})
        five.push_back(stored(QString::fromUtf8(n), FileType::document));
    // Built directly, since editor() always passes the record, and this case needs both the
    // handler and the record to be null.
    const auto state = std::make_unique<FileWidgetState>(ports({}), f, valueOf(f, five), nullptr, nullptr, false, false);
    EXPECT_EQ(state->shownChips(), 3);
    EXPECT_EQ(state->overflowCount(), 2);
    // The tooltip uses the same shortened labels as the chips: with three of five shown,
    // "d.final.pdf" and "e.png" remain and become "d.final" and "e".
    EXPECT_EQ(state->overflowTooltip(), QStringLiteral("d.final, e"));
    EXPECT_FALSE(state->editable()) << "read-only without a change handler and a record";
    state->pickFiles();
    settle();
    EXPECT_TRUE(saved.empty());
}

TEST_F(FileEditorWorld, APickOffersTheFieldsKindOrEveryFile)
{
    // FileType::other maps to an empty list, which asks the picker for no restriction, while a
    // specific type is passed on as the single allowed kind.
    for (const auto& [type, kinds] : std::vector<std::pair<FileType, std::vector<FileType>>>{
             {FileType::document, {FileType::document}}, {FileType::other, {}}, {FileType::image, {FileType::image}}}) {
        const auto state = editor(ports({}), field(type, true), nullptr);
        // A kind that none of the cases expects is set first. Otherwise the empty list expected
        // for FileType::other would also match if the picker had not been called at all.
        pickedKinds = {FileType::audio};
        await(state->pick());
        EXPECT_EQ(pickedKinds, kinds);
        EXPECT_FALSE(state->picking());
        EXPECT_EQ(state->pendingCount(), 0);
    }
    EXPECT_TRUE(saved.empty()) << "a cancelled pick saves nothing";
}

// Both picks go through the single place in turn: old.pdf gives way to first.pdf, which gives way
// to second.pdf. The two that lost their place are queued in that order, so even a file picked a
// moment ago is listed for removal, and the whole batch is handed on as one value.
TEST_F(FileEditorWorld, AOneFileFieldKeepsTheLastPickAndQueuesEveryReplacedFile)
{
    const auto f = field(FileType::other, false);
    const RemoteFile old = stored(QStringLiteral("old.pdf"), FileType::document);
    const auto state = editor(ports({QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}), f, valueOf(f, {old}));
    await(state->pick());
    ASSERT_EQ(saved.size(), 1u) << "one change per batch";
    const auto& value = *saved.front();
    ASSERT_EQ(value.files().size(), 1u);
    EXPECT_EQ(value.files()[0].name, QStringLiteral("second.pdf"));
    ASSERT_EQ(value.pendingRemoval().size(), 2u);
    EXPECT_EQ(value.pendingRemoval()[0], old);
    EXPECT_EQ(value.pendingRemoval()[1].name, QStringLiteral("first.pdf"));
    EXPECT_EQ(value.id(), 41) << "the value keeps its id";
    EXPECT_EQ(value.entity(), QStringLiteral("r1"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FileEditorWorld, TheDispatcherMakesTheFileEditorEditableOnlyWithTheRecordAndFollowsNewValues)
{
    const auto f = field(FileType::other, true);
    FieldEditorPorts all;
    all.file = ports({QStringLiteral("scan.pdf"), QStringLiteral("photo.png")});
    // Parent of both editors made below. It deletes them when the test ends, which is why the raw
    // pointers are not freed here.
    QObject owner;
    FieldEditorInputs inputs;
    inputs.field = f;
    inputs.value = valueOf(f, {stored(QStringLiteral("old.pdf"), FileType::document)});
    inputs.onChanged = [this](FieldValuePtr v) { saved.push_back(std::dynamic_pointer_cast<const FileValue>(v)); };
    inputs.entity = QStringLiteral("r1");
    inputs.showAll = true;

    // The copy is taken before the record is set, so the two editors differ in the record alone;
    // the handler is present in both.
    FieldEditorInputs withoutRecord = inputs;
    auto* bare = qobject_cast<FileWidgetState*>(makeFieldEditorState(all, withoutRecord, {}, &owner));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->editable()) << "files are added to a record; without one the editor only shows";

    inputs.record = record;
    auto* state = qobject_cast<FileWidgetState*>(makeFieldEditorState(all, inputs, {}, &owner));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->parent(), &owner);
    ASSERT_TRUE(state->editable());
    await(state->pick());
    ASSERT_EQ(saved.size(), 1u) << "one change for the batch";
    EXPECT_EQ(saved[0]->files().size(), 3u);
    // Only the first three parts of the path are compared, so the test leaves open how the file
    // itself is named below the record's folder.
    EXPECT_EQ(saved[0]->files()[2].path.section(QLatin1Char('/'), 0, 2), QStringLiteral("org-1/c-1/r1"))
        << "a new file goes under the record's folder";

    // The same editor object receives the value, as when a host passes back what it was just
    // given: old.pdf and the two picks make three files.
    updateFieldEditorState(state, f, saved[0]);
    EXPECT_EQ(state->count(), 3) << "the host's newest value reaches the editor";
}

TEST_F(FileEditorWorld, ASeveralFileFieldAppendsThePicksAndStaysBusyUntilEachIsResolved)
{
    const auto f = field(FileType::other, true);
    std::vector<RemoteFile> three = {stored(QStringLiteral("1.pdf"), FileType::document),
                                     stored(QStringLiteral("2.pdf"), FileType::document),
                                     stored(QStringLiteral("3.pdf"), FileType::document)};
    // With immediate false both picks wait. Starting from three stored files, the pending count
    // goes 2, 1, 0 while the editor's files grow to four and then five, and the value is handed on
    // only after the last one.
    const auto state = editor(ports({QStringLiteral("4.png"), QStringLiteral("5.pdf")}, false), f, valueOf(f, three));
    state->pickFiles();
    settle();
    EXPECT_EQ(state->pendingCount(), 2);
    EXPECT_FALSE(state->picking());
    EXPECT_FALSE(state->addEnabled());
    state->pickFiles();
    settle();
    // Files are resolved one after another, so the queue holds one entry although two are pending.
    // A second batch let through here would have put another entry into it.
    EXPECT_EQ(resolving.size(), 1u) << "a second pick while resolving does nothing";
    finishResolving();
    EXPECT_EQ(state->pendingCount(), 1);
    EXPECT_EQ(state->count(), 4) << "a pending card turns into a tile at once";
    EXPECT_FALSE(state->addEnabled());
    EXPECT_TRUE(saved.empty());
    finishResolving();
    EXPECT_TRUE(state->addEnabled());
    ASSERT_EQ(saved.size(), 1u);
    QStringList names;
    for (const RemoteFile& file : saved.front()->files())
        names << file.name;
    EXPECT_EQ(names, (QStringList{"1.pdf", "2.pdf", "3.pdf", "4.png", "5.pdf"}));
    EXPECT_TRUE(saved.front()->files()[3].path.startsWith(QStringLiteral("org-1/c-1/r1/")));
    // A picked file is handed on before its upload, and this flag is how it differs from the three
    // stored ones in the same list.
    EXPECT_FALSE(saved.front()->files()[3].uploaded);
}

TEST_F(FileEditorWorld, ARefusedFileIsSkippedTheOthersAreAddedAndOneErrorShows)
{
    const auto f = field(FileType::other, true);
    const auto state =
        editor(ports({QStringLiteral("a.pdf"), QStringLiteral("bad.exe"), QStringLiteral("bad2.sh"), QStringLiteral("b.png")}),
               f, nullptr);
    await(state->pick());
    // The whole list is compared: two of the four files are refused, yet the batch reports a
    // single message.
    EXPECT_EQ(errors, QStringList{QStringLiteral("common.error_occurred")});
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->files().size(), 2u);
    EXPECT_EQ(saved.front()->entity(), QStringLiteral("r1")) << "a field without a value takes the record's uid";
    // There is no earlier value to take an id from, so the new one has none, unlike the values
    // that start from valueOf().
    EXPECT_FALSE(saved.front()->id().has_value());
}

TEST_F(FileEditorWorld, EveryRefusalOrAFailingPickerSavesNothing)
{
    const auto f = field(FileType::image, true);
    const auto refused = editor(ports({QStringLiteral("bad.pdf")}), f, nullptr);
    await(refused->pick());
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(errors.size(), 1);

    // Here the picker itself fails, before there is any file to resolve, which is a different path
    // from a refusal.
    FileWidgetPorts failing = ports({});
    failing.pickFileRefs = [](std::vector<FileType>) {
        return Future<std::vector<files::PickedFileRef>>::failed(std::make_exception_ptr(std::runtime_error("no portal")));
    };
    const auto broken = editor(failing, f, nullptr);
    await(broken->pick());
    EXPECT_TRUE(saved.empty());
    // Both editors write to the fixture's one list, so the total of two means one message from
    // each.
    EXPECT_EQ(errors.size(), 2);
    // The busy state has to end after a failure too, or the add button would stay off for the rest
    // of the editor's life.
    EXPECT_FALSE(broken->picking());
    EXPECT_TRUE(broken->addEnabled());
}

TEST_F(FileEditorWorld, AnEditorGoneDuringItsBatchSavesNothing)
{
    const auto f = field(FileType::other, true);
    auto state = editor(ports({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}, false), f, nullptr);
    state->pickFiles();
    settle();
    // The first file is accepted and the second is being resolved when the editor goes, so there
    // is a half-finished batch that could still be saved by mistake.
    finishResolving();
    ASSERT_EQ(resolving.size(), 1u);
    state.reset();
    // Completes a future whose editor no longer exists. The continuation must neither touch the
    // editor nor report the lost batch as an error.
    finishResolving();
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FileEditorWorld, RemovingAFileHandsOnTheValueWithTheFileQueuedForDeletion)
{
    const auto f = field(FileType::other, true);
    const RemoteFile a = stored(QStringLiteral("a.pdf"), FileType::document);
    const RemoteFile b = stored(QStringLiteral("b.pdf"), FileType::document);
    const auto state = editor(ports({}), f, valueOf(f, {a, b}));
    state->removeFile(0);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->files(), std::vector<RemoteFile>{b});
    EXPECT_EQ(saved.front()->pendingRemoval(), std::vector<RemoteFile>{a});
    EXPECT_EQ(saved.front()->id(), 41);
    // The count drops at once, before the host has passed the new value back through setValue().
    EXPECT_EQ(state->count(), 1);

    state->setValue(saved.front());
    state->popoverOpened();
    EXPECT_EQ(state->count(), 1);
    // An empty value arrives while the panel is open. It is held back and not dropped: the count
    // stays at 1 and becomes 0 when popoverClosed() lets it through.
    state->setValue(valueOf(f, {}));
    EXPECT_EQ(state->count(), 1) << "an open panel keeps what it shows";
    state->popoverClosed();
    EXPECT_EQ(state->count(), 0);
}

// Runs the decision first through stepFor() for a table of files, then through openFile() to see
// that the editor acts on it. Only the document and the script get a copy on disk, so the other
// rows depend on the path and address checks. An empty step means that nothing is opened.
TEST_F(FileEditorWorld, FilesOpenOnlyFromTheirCheckedCopyOrTheStorageOrigin)
{
    RemoteFile document = stored(QStringLiteral("Report.pdf"), FileType::document, QStringLiteral("org-1/c-1/r1/u1.pdf"));
    const QString documentCopy = writeLocalCopy(document);
    RemoteFile script = stored(QStringLiteral("run.sh"), FileType::other, QStringLiteral("org-1/c-1/r1/u2.sh"));
    const QString scriptCopy = writeLocalCopy(script);
    RemoteFile remoteOnly = stored(QStringLiteral("Sheet.xlsx"), FileType::document, QStringLiteral("org-1/c-1/r1/u3.xlsx"));
    // A file outside the storage root that a ".." path would reach.
    QFile outside(dir.filePath(QStringLiteral("support/secret.pdf")));
    // The file has to exist. Otherwise the exists port would answer no and the row with the ".."
    // path would come out empty for the wrong reason.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();

    // Takes the file by value, so remoteOnly itself stays without a stored address for its own
    // row. Because it has no local copy, the address decides these rows, and a refused one gives
    // no step instead of falling back to the address built from bucket and path.
    const auto withUrl = [](RemoteFile f, const char* url) {
        f.storedUrl = QString::fromUtf8(url);
        return f;
    };
    const struct
    {
        const char* what;
        RemoteFile file;
        FileOpenStep step;
    } cases[] = {
        {"a document's copy", document, {FileOpenAction::openLocal, documentCopy}},
        {"another kind's copy", script, {FileOpenAction::showInFileManager, scriptCopy}},
        {"no copy, the storage address", remoteOnly,
         {FileOpenAction::openAddress,
          QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/organisations/org-1/c-1/r1/u3.xlsx")}},
        {"a '..' path", stored(QStringLiteral("s.pdf"), FileType::document, QStringLiteral("../../secret.pdf")), {}},
        {"an unknown bucket", [] { RemoteFile f = stored(QStringLiteral("s.pdf"), FileType::document); f.bucket = QStringLiteral("../support"); return f; }(), {}},
        {"a file: address", withUrl(remoteOnly, "file:///etc/passwd"), {}},
        {"another host", withUrl(remoteOnly, "https://files.example.com/a.pdf"), {}},
        {"another port", withUrl(remoteOnly, "http://127.0.0.1:9999/storage/v1/a.pdf"), {}},
        {"credentials in the address", withUrl(remoteOnly, "http://user@127.0.0.1:54321/storage/v1/a.pdf"), {}},
        {"a custom scheme", withUrl(remoteOnly, "smb://127.0.0.1/share/a.pdf"), {}},
        {"the origin's stored address", withUrl(remoteOnly, "http://127.0.0.1:54321/storage/v1/object/public/x.pdf"),
         {FileOpenAction::openAddress, QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/x.pdf")}},
        {"no copy and no address", [] { RemoteFile f; f.name = QStringLiteral("n.pdf"); return f; }(), {}},
    };
    const FileOpening open = opening();
    for (const auto& c : cases)
        EXPECT_EQ(open.stepFor(c.file), c.step) << c.what << ": " << open.stepFor(c.file).target.toStdString();

    const auto f = field(FileType::other, true);
    // The third file is the ".." row, picked by its index in the table, so a row added before it
    // would change what is tested. Opening it must leave all three logs as they are.
    const auto state = editor(ports({}), f, valueOf(f, {document, script, cases[3].file}));
    state->openFile(0);
    state->openFile(1);
    state->openFile(2);
    EXPECT_EQ(opener.opened, QStringList{documentCopy});
    EXPECT_EQ(opener.shown, QStringList{scriptCopy});
    EXPECT_TRUE(opener.addresses.isEmpty());
}

//! A player that opens when the test says so and records what it was given.
class FakePlayer : public ui::VideoPlayer
{
public:
    // Shared between the test and the players, because a viewer owns its player and may destroy it
    // before the test reads the counts.
    struct Log
    {
        QStringList opened;
        int disposed = 0;
        int toggles = 0;
        std::deque<Completer<void>> opening;
        bool failOpen = false;
    };
    explicit FakePlayer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    Future<void> open(QString source) override
    {
        // Noted before the failure is decided, so a failed attempt is listed as well. A failed
        // open adds no completer, so the opening queue holds only the attempts a test can finish.
        m_log->opened << source;
        if (m_log->failOpen)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("cannot open")));
        m_log->opening.emplace_back();
        return m_log->opening.back().future();
    }
    // The only way this player starts playing, so each start by the viewer itself is counted among
    // the toggles too.
    void playOrPause() override
    {
        ++m_log->toggles;
        m_playing = !m_playing;
        emit playingChanged(m_playing);
    }
    void pause() override { m_playing = false; }
    void seek(std::chrono::milliseconds) override {}
    Future<void> dispose() override
    {
        ++m_log->disposed;
        return Future<void>::ready();
    }
    bool isPlaying() const override { return m_playing; }

private:
    std::shared_ptr<Log> m_log;
    bool m_playing = false;
};

class MediaViewerTest : public FileEditorWorld
{
protected:
    MediaViewerPorts viewerPorts()
    {
        MediaViewerPorts p;
        p.initializePlayback = [] { return Future<void>::ready(); };
        // Each call makes a new player on the same log, so the counts add up over all viewers of
        // one test.
        p.makePlayer = [this]() -> std::unique_ptr<ui::VideoPlayer> { return std::make_unique<FakePlayer>(log); };
        return p;
    }
    std::shared_ptr<FakePlayer::Log> log = std::make_shared<FakePlayer::Log>();
};

TEST_F(MediaViewerTest, AVideoPlaysItsCheckedCopyAndAViewerClosedWhilePreparingReleasesThePlayer)
{
    const RemoteFile clip = stored(QStringLiteral("clip.mp4"), FileType::video, QStringLiteral("org-1/c-1/r1/v.mp4"));
    const QString copy = writeLocalCopy(clip);
    {
        MediaViewerState viewer(viewerPorts(), opening(), clip, nullptr);
        viewer.start();
        settle();
        EXPECT_TRUE(viewer.loading());
        ASSERT_EQ(log->opened, QStringList{copy});
        log->opening.front().complete();
        settle();
        EXPECT_FALSE(viewer.loading());
        EXPECT_TRUE(viewer.hasPlayer());
        EXPECT_TRUE(viewer.playing()) << "playback starts at once";
        viewer.togglePlayback();
        EXPECT_FALSE(viewer.playing());
        // The last constructor argument is null, so there is nothing a delete could call.
        EXPECT_FALSE(viewer.canDelete());
    }
    settle();
    EXPECT_EQ(log->disposed, 1);

    // Playback in the first viewer has already raised the count, so the second half compares with
    // this number and not with zero.
    const int toggles = log->toggles;
    MediaViewerState closing(viewerPorts(), opening(), clip, nullptr);
    closing.start();
    settle();
    closing.close();
    // The front completer belongs to the first viewer and is already done; the back one is what
    // the closed viewer was waiting for.
    log->opening.back().complete();
    settle();
    EXPECT_FALSE(closing.hasPlayer()) << "no state is set on a closed viewer";
    EXPECT_EQ(log->disposed, 2) << "the player is released once preparation ends";
    EXPECT_EQ(log->toggles, toggles) << "a closed viewer does not start playback";
}

TEST_F(MediaViewerTest, APlayerThatFailsShowsTheVideoOffStateAndUnsafeSourcesAreNeverOpened)
{
    const RemoteFile clip = stored(QStringLiteral("clip.mp4"), FileType::video, QStringLiteral("org-1/c-1/r1/v.mp4"));
    log->failOpen = true;
    MediaViewerState failing(viewerPorts(), opening(), clip, nullptr);
    await(failing.prepare());
    EXPECT_TRUE(failing.failed());
    EXPECT_FALSE(failing.loading());
    settle();
    // A player that could not open its source is released as well, although it was never played.
    EXPECT_EQ(log->disposed, 1);
    log->failOpen = false;
    log->opened.clear();

    RemoteFile escaping = stored(QStringLiteral("x.mp4"), FileType::video, QStringLiteral("org-1/../../../x.mp4"));
    // Both ways to a source are closed at once: the path climbs out of its folder and the stored
    // address has a foreign host. A fallback from one to the other would therefore show up in the
    // log.
    escaping.storedUrl = QStringLiteral("https://elsewhere.example/x.mp4");
    MediaViewerState unsafe(viewerPorts(), opening(), escaping, nullptr);
    await(unsafe.prepare());
    EXPECT_TRUE(log->opened.isEmpty()) << "neither the path nor the foreign address reaches the player";
    EXPECT_TRUE(unsafe.hasPlayer()) << "the empty video area shows the play sign";
    EXPECT_TRUE(unsafe.imageSource().isEmpty());

    // The image has no copy on disk, so its source is the address built from the storage address,
    // the bucket and the path.
    MediaViewerState image(viewerPorts(), opening(), stored(QStringLiteral("p.png"), FileType::image), nullptr);
    await(image.prepare());
    EXPECT_TRUE(log->opened.isEmpty()) << "an image has no player";
    EXPECT_FALSE(image.failed());
    EXPECT_EQ(image.imageSource(),
              QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/organisations/org-1/c-1/r1/p.png"));
}

TEST_F(MediaViewerTest, TheViewersDeleteClosesItThenRemovesTheFile)
{
    const auto f = field(FileType::other, true);
    const RemoteFile photo = stored(QStringLiteral("p.png"), FileType::image);
    const RemoteFile doc = stored(QStringLiteral("d.pdf"), FileType::document);
    FileWidgetPorts p = ports({});
    p.viewer = viewerPorts();
    const auto state = editor(p, f, valueOf(f, {photo, doc}));
    EXPECT_EQ(state->makeViewer(1), nullptr) << "a document never goes to the viewer";
    // makeViewer() returns a raw pointer that the caller owns here, hence the unique_ptr around
    // it.
    std::unique_ptr<MediaViewerState> viewer(state->makeViewer(0));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->canDelete());
    QStringList order;
    // The slot runs inside confirmDelete(), so "closed" is already in the list when the next line
    // adds whether a value was saved.
    QObject::connect(viewer.get(), &MediaViewerState::closeRequested, [&] { order << "closed"; });
    viewer->confirmDelete();
    order << (saved.empty() ? "unsaved" : "removed");
    EXPECT_EQ(order, (QStringList{"closed", "removed"}));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->files(), std::vector<RemoteFile>{doc});

    const auto readOnly = editor(p, f, valueOf(f, {photo}), false);
    std::unique_ptr<MediaViewerState> plain(readOnly->makeViewer(0));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->canDelete()) << "a read-only field offers no delete";
}

} // namespace file_field_editor_test
} // namespace pellum::test
