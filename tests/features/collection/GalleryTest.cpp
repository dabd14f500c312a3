// The gallery: its grid arithmetic, its cards (badges, covers, field pieces, titles), its
// state over a scope on the temporary store, and the cards as QML draws them.
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/models/CollectionRow.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/views/GalleryGrid.h"
#include "features/collection/views/GalleryState.h"
#include "features/collection/views/RecordCard.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/files/paths/FilePaths.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>

namespace pellum::test {
namespace gallery_test {

using namespace collection;

// Pins the arithmetic the view's layout rests on: usable width, then column count, then card
// width, each computed from the one before. The rows sit on both sides of the limits, so a changed
// gap or minimum card width shows up here first.
TEST(GalleryGrid, ColumnsAndCardWidthFollowTheUsableWidth)
{
    // The expected card width is what the gaps of 12 leave, shared by the columns. At 924 three
    // cards fit: 924 less two gaps is 900, so 300 apiece. At 923 they no longer do, and two
    // columns share 923 - 12 = 911. A wide layout keeps two columns even at 100, giving (100 - 12)
    // / 2 = 44, while the narrow flag gives one column that takes the whole width.
    const struct
    {
        double usable;
        bool narrow;
        int columns;
        double card;
    } cases[] = {
        {923, false, 2, (923 - 12) / 2.0},
        {924, false, 3, 300},
        {100, false, 2, 44},
        {0, false, 2, 0},
        {1500, true, 1, 1500},
        {100, true, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.usable << (c.narrow ? " narrow" : ""));
        const int n = GalleryGrid::columns(c.usable, c.narrow);
        EXPECT_EQ(n, c.columns);
        EXPECT_DOUBLE_EQ(GalleryGrid::cardWidth(c.usable, n), c.card);
    }
    // The usable width leaves 16 at each side and the covered end.
    EXPECT_DOUBLE_EQ(GalleryGrid::usableWidth(924 + 32 + 450, 450), 924);
    // 20 less the two side margins is -12, which is clamped. NaN and infinity also come out as 0,
    // so a width that is not a finite number cannot reach the column count or the card width.
    EXPECT_DOUBLE_EQ(GalleryGrid::usableWidth(20, 0), 0) << "negative counts as 0";
    EXPECT_DOUBLE_EQ(GalleryGrid::usableWidth(std::nan(""), 0), 0);
    EXPECT_DOUBLE_EQ(GalleryGrid::usableWidth(std::numeric_limits<double>::infinity(), 0), 0);
    // Two columns need a gap of 12 between them, so 5 would leave (5 - 12) / 2 = -3.5 for a card;
    // the result is clamped to 0 instead of going negative.
    EXPECT_DOUBLE_EQ(GalleryGrid::cardWidth(5, 2), 0) << "a width under one gap gives no card width";
}

// Lines hold card indexes in reading order, and -1 marks a slot without a card. The padding gives
// the last line as many slots as the others, which lets its cards keep the common width instead of
// stretching.
TEST(GalleryGrid, TheLastLineIsFilledWithEmptySlots)
{
    // Five cards in three columns: 0 to 2 fill the first line, 3 and 4 start the second, and one
    // slot is left over as -1. An exact fit such as six in three adds no line of empty slots, and
    // no cards give no lines at all rather than one padded line.
    const std::vector<std::vector<int>> five = GalleryGrid::lines(5, 3);
    EXPECT_EQ(five, (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, -1}}));
    EXPECT_EQ(GalleryGrid::lines(6, 3).size(), 2u);
    EXPECT_EQ(GalleryGrid::lines(1, 1), (std::vector<std::vector<int>>{{0}}));
    EXPECT_TRUE(GalleryGrid::lines(0, 3).empty());
}

//! Files of the every-kind collection's file field, opened over a fake storage root in
//! which only the listed paths exist.
class GalleryCardTest : public EveryKindStoreTest
{
protected:
    // The ports capture this fixture and read it when they are called, so a test may fill m_onDisk
    // before or after calling this. The returned object must not outlive the fixture.
    FileOpening opening() const
    {
        FileOpening::Ports p;
        p.localPath = [](const files::RemoteFile& f) { return QStringLiteral("/store/") + f.path; };
        p.storageRoot = [] { return QStringLiteral("/store"); };
        p.storageAddress = [] { return QUrl(QStringLiteral("https://files.example.org/storage/v1")); };
        // Existence is answered from the set of listed paths and not from the disk, so the keys
        // must be full paths under /store, exactly as the localPath port builds them.
        p.exists = [this](const QString& path) { return m_onDisk.contains(path); };
        // The thumbnail is derived from the file's own path through the fixture's FilePaths, which
        // is why SetUp has to initialize that object before a cover is asked for.
        p.thumbnail = [this](const files::RemoteFile& f) { return f.thumbnail({&m_paths, nullptr, {}, {}}); };
        return FileOpening(std::move(p));
    }
    // The name is taken from the last segment of the path, so the two cannot disagree. The
    // storedUrl field is left at its default; a test that needs a foreign address sets it on the
    // result.
    static files::RemoteFile file(const QString& path, files::FileType type, const QString& mime, bool thumbnail)
    {
        files::RemoteFile f;
        f.name = path.section('/', -1);
        f.path = path;
        f.fileType = type;
        f.mimeType = mime;
        f.hasThumbnail = thumbnail;
        return f;
    }
    // Builds record r1 with a single value, on the collection's file field. An empty list still
    // gives the record a file value, one that holds no files, which is a different case from a
    // record with no value for the field.
    Record withFiles(std::vector<files::RemoteFile> files) const
    {
        const SchemaFieldPtr field = fieldOfType(FieldType::file);
        auto value = std::make_shared<FileValue>(FieldValue::fresh(field, QStringLiteral("r1")), std::move(files));
        return Record::make(recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"), {value}));
    }
    // The base fixture comes first, since the helpers here look fields up in its collection. The
    // temporary directory is checked before the paths are initialized, because both path callbacks
    // resolve inside it.
    void SetUp() override
    {
        EveryKindStoreTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        await(m_paths.initialize());
    }
    QSet<QString> m_onDisk;
    QTemporaryDir m_dir;
    // Mutable because opening() is const yet hands out a non-const pointer to it. Declared after
    // m_dir, so it is destroyed before the directory its callbacks refer to.
    mutable files::FilePaths m_paths{{[this] { return m_dir.filePath(QStringLiteral("tmp")); },
                                      [this] { return m_dir.filePath(QStringLiteral("support")); }}};
};

TEST_F(GalleryCardTest, TheCoverIsTheImageElseTheVideoThumbnailElseTheKindsIcon)
{
    using files::FileType;
    // Three files that differ in what they can offer as a cover: the PDF has no thumbnail, the
    // video has one, and the image can serve as its own picture.
    const files::RemoteFile pdf = file("org-1/c1/r1/a.pdf", FileType::document, "application/pdf", false);
    const files::RemoteFile video = file("org-1/c1/r1/b.mp4", FileType::video, "video/mp4", true);
    const files::RemoteFile image = file("org-1/c1/r1/c.png", FileType::image, "image/png", false);
    // Only the video's thumbnail and the image itself are present. The thumbnail's path is the
    // video's with its extension replaced: b.mp4 gives b_thumb.jpg. The video file is left out, so
    // its cover can come from nothing but the thumbnail.
    m_onDisk = {"/store/org-1/c1/r1/b_thumb.jpg", "/store/org-1/c1/r1/c.png"};

    const RecordCoverInfo videoCover = RecordCoverInfo::of(withFiles({pdf, video}), opening());
    EXPECT_EQ(videoCover.picture, "file:///store/org-1/c1/r1/b_thumb.jpg") << "the video before the PDF";
    EXPECT_TRUE(videoCover.glyph.isEmpty());
    // The image is last in the list and still wins, so the choice goes by kind of file and not by
    // position.
    EXPECT_EQ(RecordCoverInfo::of(withFiles({pdf, video, image}), opening()).picture, "file:///store/org-1/c1/r1/c.png");

    const RecordCoverInfo pdfCover = RecordCoverInfo::of(withFiles({pdf}), opening());
    EXPECT_TRUE(pdfCover.picture.isEmpty());
    EXPECT_EQ(pdfCover.glyph, "picture_as_pdf") << "a PDF without thumbnail shows its icon on the plain box";

    const RecordCoverInfo none = RecordCoverInfo::of(withFiles({}), opening());
    EXPECT_TRUE(none.picture.isEmpty());
    EXPECT_TRUE(none.glyph.isEmpty()) << "no file: the plain box";

    // A stored address off the storage origin is never shown; the image shows as a file.
    files::RemoteFile foreign = image;
    // The copy gets a path that is not in m_onDisk, so no local file can supply the picture and
    // the stored address is the one source left. Its host differs from the storage address in
    // opening(), so the cover falls back to the glyph for images.
    foreign.path = "org-1/c1/r1/elsewhere.png";
    foreign.storedUrl = "https://tracker.example.com/pixel.png";
    const RecordCoverInfo refused = RecordCoverInfo::ofFile(foreign, opening());
    EXPECT_TRUE(refused.picture.isEmpty());
    EXPECT_EQ(refused.glyph, "image");
    // This image is listed as present, so the empty picture is due to the default-constructed
    // FileOpening, which has no port to find it with.
    EXPECT_TRUE(RecordCoverInfo::ofFile(image, FileOpening()).picture.isEmpty()) << "no ports, no picture";
}

// A card has room for one badge, so the conditions are ranked: draft, then pending change, then
// sync state. Rows in which several conditions hold at once prove the ranking; the last row proves
// that no badge is shown when none holds.
TEST_F(GalleryCardTest, TheFirstBadgeThatAppliesShows)
{
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
    extraction::AiRecordChange::Make change;
    change.uid = QStringLiteral("ch1");
    change.recordUid = QStringLiteral("r1");
    const auto pending = std::make_shared<const extraction::AiRecordChange>(change);
    // The first row meets all three conditions, being unreviewed, changed and offline, and must
    // give draft. The second is reviewed, which removes the draft condition and lets the change
    // win over the running sync. The next two have no change left, so the sync state decides.
    const struct
    {
        const char* name;
        bool reviewed;
        bool withChange;
        RecordSyncStatus sync;
        RecordCardBadge badge;
    } cases[] = {
        {"draft with a change", false, true, RecordSyncStatus::offline, RecordCardBadge::draft},
        {"reviewed with a change", true, true, RecordSyncStatus::syncing, RecordCardBadge::pendingChange},
        {"reviewed, not synced", true, false, RecordSyncStatus::offline, RecordCardBadge::sync},
        {"reviewed, syncing", true, false, RecordSyncStatus::syncing, RecordCardBadge::sync},
        {"reviewed and synced", true, false, RecordSyncStatus::synced, RecordCardBadge::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make.reviewed = c.reviewed;
        // A null change pointer stands for a row without a pending change.
        CollectionRow row{Record::make(make), c.withChange ? pending : nullptr};
        EXPECT_EQ(RecordCard::badgeOf(row, c.sync), c.badge);
    }
}

TEST_F(GalleryCardTest, FieldPiecesSkipEmptyValuesDeletedOptionsAndTheRecordId)
{
    const SchemaFieldPtr text = fieldOfType(FieldType::text);
    const SchemaFieldPtr select = fieldOfType(FieldType::select);
    const SchemaFieldPtr number = fieldOfType(FieldType::number);
    ASSERT_TRUE(text && select && number);
    // Options exist only on the derived field type, hence the cast. The list must not be empty,
    // because its first option is read below for both its uid and its label.
    const auto* options = dynamic_cast<const OptionsSchemaField*>(select.get());
    ASSERT_TRUE(options && !options->options().empty());
    // Two values for the same select field: one names a uid that is not among the field's options,
    // as remains after an option is deleted, the other names the first existing option.
    const FieldValuePtr gone = std::make_shared<SelectFieldValue>(FieldValue::fresh(select, QStringLiteral("r1")),
                                                                  QStringLiteral("removed-option"));
    const FieldValuePtr kept = std::make_shared<SelectFieldValue>(FieldValue::fresh(select, QStringLiteral("r1")),
                                                                  options->options().front().uid);
    // Every column is asked for, so whatever is absent from the result was dropped by the
    // gallery's own rules and not by the user's choice of fields.
    const QStringList everything = CollectionScopeState::allColumnIds(*m_collection);
    // Returns the key itself as its text, so the test depends on no translations.
    const auto texts = [](const QString& key) { return key; };

    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"),
                                   {sampleValue(text, QStringLiteral("r1")), gone});
    make.seqNo = 7;
    const std::vector<CollectionFieldItem> fields = RecordCard::galleryFields(*m_collection, everything);
    // Guards the call to front() just below, which is undefined on an empty vector.
    ASSERT_FALSE(fields.empty());
    EXPECT_NE(fields.front().key(), QStringLiteral("recordId")) << "never the record id";
    QStringList shown;
    for (const RecordFieldPiece& piece : RecordFieldPiece::of(Record::make(make), fields, texts, m_environment->environment()))
        shown << piece.id;
    EXPECT_TRUE(shown.contains(text->uid()));
    EXPECT_FALSE(shown.contains(select->uid())) << "a value naming a deleted option is not shown";
    EXPECT_FALSE(shown.contains(number->uid())) << "no value, no piece";
    EXPECT_TRUE(shown.contains(QStringLiteral("createdTime")));
    EXPECT_FALSE(shown.contains(QStringLiteral("updatedTime"))) << "never updated";

    // With the existing option as the record's single value, the fields before it in the
    // collection yield no piece, so the select piece comes first. It shows the option's label, not
    // the stored uid.
    make.values = {kept};
    const std::vector<RecordFieldPiece> withOption = RecordFieldPiece::of(Record::make(make), fields, texts, m_environment->environment());
    ASSERT_FALSE(withOption.empty());
    EXPECT_EQ(withOption.front().id, select->uid());
    EXPECT_EQ(withOption.front().text, options->options().front().label);
    EXPECT_EQ(withOption.front().maxLines(), 1);

    EXPECT_TRUE(RecordCard::galleryFields(*m_collection, {QStringLiteral("recordId")}).empty())
        << "only the record id chosen: no wrap at all";
}

TEST_F(GalleryCardTest, ARecordWithoutPrimaryValueOrNumberHasAnEmptyTitle)
{
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
    // The title falls back to the record's number when there is no primary value, so the number
    // has to be removed too before the title can be empty.
    make.seqNo.reset();
    EXPECT_TRUE(RecordDisplay::primaryTitle(Record::make(make), *m_collection, m_environment->environment()).isEmpty());
}

TEST_F(ScopeTest, TheGalleryFollowsTheScopeAndMakesLinesOnlyWhenTheColumnsChange)
{
    // Holding the count query keeps the scope in its loading state until the test answers it,
    // which makes the skeleton observable. Answering with 0 then moves the gallery from the
    // skeleton to the empty view.
    m_holdCounts = true;
    auto scope = openScope();
    GalleryState gallery;
    gallery.setScope(scope.get());
    // Less the margins of 32 this is exactly 924 usable, the smallest width that gives three
    // columns.
    gallery.setAvailableWidth(924 + 32);
    EXPECT_TRUE(gallery.skeletonShown());
    m_heldCounts[0].complete(0);
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    EXPECT_TRUE(gallery.emptyViewShown());
    m_heldCounts.clear();
    // Holding must be switched off before the next refresh; otherwise its count would wait for an
    // answer that the test does not give, and the await below would not finish.
    m_holdCounts = false;

    storeRecords(24);
    await(scope->refreshRecords());
    EXPECT_EQ(gallery.cardCount(), 24);
    EXPECT_EQ(gallery.columnCount(), 3);
    // 24 cards in three columns fill eight lines with no slot left over.
    EXPECT_EQ(gallery.lines().size(), 8u);
    EXPECT_FALSE(gallery.paginationShown()) << "24 records: no bar";
    storeOne(QStringLiteral("r25"), 25, true, QStringLiteral("u1"));
    await(scope->refreshRecords());
    EXPECT_TRUE(gallery.paginationShown()) << "25 records: the bar";
    EXPECT_EQ(gallery.card(0).value<RecordCard>().title, "25") << "newest first, titled by number";

    // Created after the records are loaded, so it counts just the relayouts caused by the changes
    // of width that follow.
    QSignalSpy relaid(&gallery, &GalleryState::linesChanged);
    // Usable width grows to 1024, which is still three columns: the cards widen from 300 to (1024
    // - 24) / 3, about 333.3, and the cover's height follows at 0.35 of that. The lines depend on
    // card and column counts alone, so they stay.
    gallery.setAvailableWidth(924 + 32 + 100);
    EXPECT_EQ(relaid.count(), 0) << "a wider card in the same columns makes no line anew";
    EXPECT_DOUBLE_EQ(gallery.coverHeight(), gallery.cardWidth() * 0.35);
    // The inset takes 101 off the end: 1056 - 101 - 32 = 923, one below the limit for three
    // columns. The column count drops to two and the lines are made anew once.
    gallery.setEndInset(100 + 1);
    EXPECT_EQ(gallery.columnCount(), 2);
    EXPECT_EQ(relaid.count(), 1);
    gallery.setMobileShell(true);
    EXPECT_EQ(gallery.columnCount(), 1);
    EXPECT_EQ(gallery.lines().size(), 25u);

    // The gallery keeps no selection of its own that could drift from the table's: ticking a card
    // shows up in the scope's selected ids, and unticking removes it there.
    gallery.setChecked(QStringLiteral("r3"), true);
    EXPECT_EQ(scope->selectedIds(), QStringList{"r3"});
    gallery.setChecked(QStringLiteral("r3"), false);
    EXPECT_TRUE(scope->selectedIds().isEmpty());
}

TEST(GalleryRefresh, APullOfflineOnlyWarnsOnlineItSyncsAndConnectivityRedrawsTheBadges)
{
    // These locals are captured by reference in the ports, so they are declared before the host
    // and the gallery and outlive both.
    bool online = false;
    int syncs = 0;
    std::function<void()> notify;
    CollectionFeatureHost::Ports ports;
    ports.syncs.collections = [&] {
        ++syncs;
        return Future<bool>::ready(true);
    };
    ports.isConnected = [&] { return online; };
    // Keeps the callback so the test can announce a change of connectivity itself, at a moment of
    // its choosing.
    ports.watchConnectivity = [&](QObject*, std::function<void()> changed) { notify = std::move(changed); };
    // Marks the looked-up key in the result, so the warning's text shows both which key was used
    // and that it went through the host's text port.
    ports.text = [](QString key, QString) { return "text of " + key; };
    CollectionFeatureHost host(std::move(ports));
    GalleryState gallery;
    gallery.setHost(&host);
    EXPECT_FALSE(gallery.connected());
    QSignalSpy warned(&gallery, &GalleryState::warning);
    QSignalSpy refreshed(&gallery, &GalleryState::refreshed);
    gallery.refresh();
    ASSERT_EQ(warned.count(), 1);
    EXPECT_EQ(warned.at(0).at(0).toString(), "text of collections.record_not_synced");
    EXPECT_EQ(syncs, 0) << "nothing is reloaded offline";
    // The refreshed signal has to come on the offline path too, since a pull gesture waiting for
    // it would otherwise go on.
    EXPECT_EQ(refreshed.count(), 1) << "the gesture ends";
    // The value changes before the callback runs, because the callback carries no state: the
    // gallery asks isConnected again when told that something changed.
    online = true;
    // Calling an empty std::function throws, so this also proves that somebody registered for
    // connectivity before notify is used.
    ASSERT_TRUE(notify);
    QSignalSpy redrawn(&gallery, &GalleryState::contentChanged);
    notify();
    EXPECT_TRUE(gallery.connected());
    EXPECT_EQ(redrawn.count(), 1) << "the sync badges follow the connectivity";
    gallery.refresh();
    // Waits for the second refreshed signal, the first being from the offline pull. By then one
    // sync has run and the number of warnings is still one.
    EXPECT_TRUE(eventually([&] { return refreshed.count() == 2; }));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(warned.count(), 1);
}

// The window records opened uids in a list the tests read back. The handler assigns a new array
// instead of pushing, since changing a var property's array in place raises no change signal.
// testScope has to exist in the QML context when this is loaded.
const char* kGalleryQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1000
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    property var opened: []
    GalleryView {
        objectName: "gallery"
        anchors.fill: parent
        scope: testScope
        onOpenRecord: function (uid) { opened = opened.concat([uid]) }
    }
}
)";

TEST_F(ScopeTest, TickingACardSelectsWithoutOpeningAndATapOpensWithoutSelecting)
{
    ScopedTheme theme;
    storeRecords(5);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    QQmlEngine engine;
    // The theme is given to the engine before the window is created, because the QML reads Theme
    // while it loads.
    theme.giveTo(engine);
    std::string error;
    std::unique_ptr<QObject> root = makeScopeWindow(engine, kGalleryQml, scope.get(), error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* content = window->contentItem();
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // 1000 wide: 968 usable, three columns of (968 - 24) / 3; five cards make two lines,
    // the cards of the second as wide as the others, all of one line equally tall.
    const double cardWidth = (968 - 24) / 3.0;
    // Found again once laid out: a new page makes its cards anew.
    ASSERT_TRUE(eventually([&] {
        card = findItem(content, QStringLiteral("galleryCard_r5"));
        return card && card->width() == cardWidth;
    }));
    // Records show newest first, so r5, r4 and r3 make the first line and r2 and r1 the second.
    // That is why r3 is compared with r5 for height, and r2 with r5 for its left edge.
    QQuickItem* r3 = findItem(content, QStringLiteral("galleryCard_r3"));
    QQuickItem* r2 = findItem(content, QStringLiteral("galleryCard_r2"));
    QQuickItem* r1 = findItem(content, QStringLiteral("galleryCard_r1"));
    ASSERT_TRUE(r3 && r2 && r1);
    EXPECT_DOUBLE_EQ(r2->width(), cardWidth) << "the last line's cards keep the card width";
    EXPECT_DOUBLE_EQ(r2->mapToScene({}).x(), card->mapToScene({}).x()) << "and start where the first line does";
    EXPECT_DOUBLE_EQ(r2->height(), r1->height());
    EXPECT_DOUBLE_EQ(card->height(), r3->height());
    EXPECT_GT(r2->mapToScene({}).y(), card->mapToScene({}).y() + card->height());

    QQuickItem* checkbox = findItem(card, QStringLiteral("cardCheckbox"));
    ASSERT_NE(checkbox, nullptr);
    clickCentre(window, checkbox);
    EXPECT_TRUE(eventually([&] { return scope->selectedIds() == QStringList{"r5"}; }));
    // The next check expects that nothing happened, so events still under way get time to arrive
    // first; checking at once could pass before a late open came through.
    settle();
    EXPECT_TRUE(root->property("opened").toList().isEmpty()) << "the checkbox does not open the record";
    EXPECT_TRUE(card->property("selected").toBool());

    QQuickItem* other = findItem(content, QStringLiteral("galleryCard_r4"));
    ASSERT_NE(other, nullptr);
    // A point 10 above the card's bottom edge, halfway across, so the click lands on the card's
    // body. It is mapped to scene coordinates because the mouse event is sent to the window.
    const QPointF middle = other->mapToScene(QPointF(other->width() / 2, other->height() - 10));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_TRUE(eventually([&] { return root->property("opened").toList().size() == 1; }));
    EXPECT_EQ(root->property("opened").toList().value(0).toString(), "r4");
    EXPECT_EQ(scope->selectedIds(), QStringList{"r5"}) << "a tap leaves the selection alone";

    // The draft of the user gets the review badge; a synced record none.
    storeOne(QStringLiteral("d1"), 6, false, QStringLiteral("u1"));
    // Loading the page again makes new cards, so item pointers from before this must not be used
    // afterwards. The draft is looked up a second time after settling for the same reason.
    await(scope->refreshRecords());
    QQuickItem* draft = nullptr;
    ASSERT_TRUE(eventually([&] { return (draft = findItem(content, QStringLiteral("galleryCard_d1"))) != nullptr; }));
    settle();
    draft = findItem(content, QStringLiteral("galleryCard_d1"));
    QQuickItem* synced = findItem(content, QStringLiteral("galleryCard_r5"));
    ASSERT_TRUE(draft && synced);
    EXPECT_TRUE(findItem(draft, QStringLiteral("reviewBadge"))->isVisible());
    EXPECT_FALSE(findItem(draft, QStringLiteral("syncBadge"))->isVisible());
    EXPECT_FALSE(findItem(synced, QStringLiteral("reviewBadge"))->isVisible());
    EXPECT_FALSE(findItem(synced, QStringLiteral("syncBadge"))->isVisible());
}

// To a screen reader a card is one list item that reads as it shows: its title, its review
// badge, its values; the drawn pieces are not read again. The keyboard stops on each card in
// reading order, Enter and the accessible press open its record, Space ticks it, and its
// checkbox, named for what it selects, is the next stop.
TEST_F(ScopeTest, ACardReadsAsItShowsAndTheKeyboardOpensAndTicksIt)
{
    // Three cards are expected, newest first: the draft d1 with number 3, then r2 and r1. The
    // draft covers the spoken badge, the others its absence.
    storeRecords(2);
    storeOne(QStringLiteral("d1"), 3, false, QStringLiteral("u1"));
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading() && scope->rows().size() == 3u; }));
    // Key events and active focus need an active window, which a window that is merely exposed
    // does not guarantee.
    ActiveScopeWindow shown(kGalleryQml, scope.get());
    QQuickWindow* window = shown.window;
    ASSERT_NE(window, nullptr) << shown.error;
    QObject* root = shown.root.get();
    QQuickItem* content = window->contentItem();
    auto* gallery = findItem(content, QStringLiteral("gallery"))->property("galleryState").value<GalleryState*>();
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(eventually([&] { return gallery->cardCount() == 3 && findVisibleItem(content, QStringLiteral("galleryCard_d1")); }));
    settle();

    std::map<QString, QQuickItem*> cards;
    for (int i = 0; i < gallery->cardCount(); ++i) {
        const RecordCard card = gallery->card(i).value<RecordCard>();
        SCOPED_TRACE(card.uid.toStdString());
        QQuickItem* view = findVisibleItem(content, QStringLiteral("galleryCard_") + card.uid);
        ASSERT_NE(view, nullptr);
        cards[card.uid] = view;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::ListItem);
        // Rebuilds the expected name from the card's own data in the order shown. With no host set
        // in this window, the badge reads as its bare text key.
        QStringList parts{card.title};
        if (card.uid == QStringLiteral("d1"))
            parts << QStringLiteral("collections.review.unreviewed");
        for (const RecordFieldPiece& piece : card.fields)
            parts << piece.text;
        // Empty pieces are dropped before joining, or the expected name would contain two
        // separators in a row.
        parts.removeAll(QString());
        ASSERT_FALSE(card.title.isEmpty());
        EXPECT_EQ(node->text(QAccessible::Name), parts.join(QStringLiteral(", ")));
        EXPECT_TRUE(node->state().focusable);
        EXPECT_TRUE(node->state().selectable);
        // The card's one child shown is its checkbox: the title, badge and values are in its name.
        QList<QAccessibleInterface*> shown;
        for (int c = 0; c < node->childCount(); ++c)
            if (!node->child(c)->state().invisible)
                shown << node->child(c);
        ASSERT_EQ(shown.size(), 1) << shown.value(0)->text(QAccessible::Name).toStdString();
        EXPECT_EQ(shown[0]->role(), QAccessible::CheckBox);
        EXPECT_FALSE(shown[0]->text(QAccessible::Name).isEmpty());
    }
    const RecordCard first = gallery->card(0).value<RecordCard>();
    const RecordCard second = gallery->card(1).value<RecordCard>();
    QQuickItem* card = cards[first.uid];
    // The Tab reason makes the focus count as coming from the keyboard, the case in which a focus
    // ring is wanted.
    card->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->hasActiveFocus());
    EXPECT_NE(findVisibleItem(card, QStringLiteral("focusRing")), nullptr) << "the focus shows";
    saveShot(window, "PELLUM_GALLERY_SHOTS", QStringLiteral("gallery-card-in-focus"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(root->property("opened").toStringList(), QStringList{first.uid});
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(eventually([&] { return scope->selectedIds() == QStringList{first.uid}; })) << "Space ticks the card";
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(card)->state().selected);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), findItem(card, QStringLiteral("cardCheckbox")));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), cards[second.uid]) << "then the next card";
    QAccessible::queryAccessibleInterface(cards[second.uid])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Both uids, in order and without repeats: Space and the two Tab presses in between opened
    // nothing.
    EXPECT_EQ(root->property("opened").toStringList(), (QStringList{first.uid, second.uid}));
}

const char* kGalleryWithHostQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1000
    height: 900
    visible: true
    color: Theme.colors.pageBackground
    GalleryView {
        objectName: "gallery"
        anchors.fill: parent
        host: testHost
        scope: testScope
    }
}
)";

// Checks the chain from a stored value to the drawn piece: the right widget for the field's kind,
// a read-only state object behind it where the kind needs one, and that state surviving a reload.
TEST_F(ScopeTest, CardsDrawOptionPersonContactFileAndPlaceValuesThroughTheTableCellsEditors)
{
    ScopedTheme theme;
    storeEveryValue(QStringLiteral("r1"), 1);
    CollectionFeatureHost host(onlineHostPorts(this->ports()));
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading() && scope->rows().size() == 1; }));
    // Shows all columns, so that a piece exists for each kind looked up below.
    scope->setVisibleGalleryFields(CollectionScopeState::allColumnIds(*m_collection));
    QQmlEngine engine;
    theme.giveTo(engine);
    // Must be set before the window is loaded, because the QML binds the gallery's host to this
    // name. The host is declared before the engine and the window, so it outlives both.
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host);
    std::string error;
    std::unique_ptr<QObject> root = makeScopeWindow(engine, kGalleryWithHostQml, scope.get(), error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* content = window->contentItem();
    auto* gallery = findItem(content, QStringLiteral("gallery"))->property("galleryState").value<GalleryState*>();
    ASSERT_NE(gallery, nullptr);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(eventually([&] { return (card = findVisibleItem(content, QStringLiteral("galleryCard_r1"))) != nullptr; }));
    settle();
    card = findVisibleItem(content, QStringLiteral("galleryCard_r1"));
    ASSERT_NE(card, nullptr);

    // By kind: the editor the card's value is drawn with, and the class of its read-only
    // state (none for the kinds drawn from their text).
    const struct
    {
        FieldType type;
        const char* drawnBy;
        const char* state;
    } cases[] = {
        {FieldType::select, "SingleSelectWidget", "pellum::collection::SelectWidgetState"},
        {FieldType::status, "StatusWidget", "pellum::collection::SelectWidgetState"},
        {FieldType::multiSelect, "MultiSelectWidget", "pellum::collection::MultiSelectWidgetState"},
        {FieldType::person, "TeamMembersWidget", "pellum::collection::TeamMembersWidgetState"},
        {FieldType::multiPerson, "TeamMembersWidget", "pellum::collection::TeamMembersWidgetState"},
        {FieldType::contact, "ContactWidget", "pellum::collection::ContactWidgetState"},
        {FieldType::multiContact, "ContactWidget", "pellum::collection::ContactWidgetState"},
        {FieldType::file, "FileWidget", "pellum::collection::FileWidgetState"},
        {FieldType::location, "LocationWidget", "pellum::collection::LocationWidgetState"},
        {FieldType::text, "DisplayTextWidget", nullptr},
        {FieldType::number, "DisplayTextWidget", nullptr},
        {FieldType::date, "DisplayTextWidget", nullptr},
    };
    // QPointer turns null when its object is deleted, so a new state that happened to get the old
    // address cannot pass for the one kept.
    std::map<QString, QPointer<QObject>> states;
    for (const auto& c : cases) {
        const SchemaFieldPtr field = fieldOfType(c.type);
        ASSERT_TRUE(field);
        SCOPED_TRACE(field->uid().toStdString() + " drawn by " + c.drawnBy);
        QQuickItem* piece = findVisibleItem(card, QStringLiteral("fieldPiece_") + field->uid());
        ASSERT_NE(piece, nullptr);
        auto* drawn = piece->property("item").value<QQuickItem*>();
        ASSERT_NE(drawn, nullptr);
        // Compared by prefix, because the class name of a type defined in QML carries a generated
        // suffix after the type's name.
        EXPECT_TRUE(QString::fromLatin1(drawn->metaObject()->className()).startsWith(QLatin1String(c.drawnBy)))
            << drawn->metaObject()->className();
        EXPECT_GT(drawn->width(), 0);
        EXPECT_GT(drawn->height(), 0);
        auto* state = piece->property("editorState").value<QObject*>();
        // Kinds drawn from their text must have no state at all; they are left out of the map and
        // so out of the count below.
        if (!c.state) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(state->metaObject()->className(), c.state);
        EXPECT_FALSE(state->property("editable").toBool()) << "card values are read-only";
        states[field->uid()] = state;
    }
    // Nine of the twelve rows have a state. Equality with the gallery's own count means that no
    // other visible field holds one, and that no state is shared or made twice.
    EXPECT_EQ(gallery->fieldEditorCount(), int(states.size()));
    // The place takes the room of its address, which the card leaves to the value.
    QQuickItem* address = findVisibleItem(card, QStringLiteral("locationAddress"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->property("text").toString(), "Main Street 0");
    // A width of at least the implicit width means the address is laid out in full and not cut
    // off.
    EXPECT_GE(address->width(), address->implicitWidth());
    saveShot(window, "PELLUM_GALLERY_SHOTS", QStringLiteral("gallery-card-kinds"));

    // Another load of the page keeps each value's state.
    await(scope->refreshRecords());
    settle();
    const RecordCard reloaded = gallery->card(0).value<RecordCard>();
    // The pieces are new objects after the reload, so they are matched by field id. The same state
    // pointer means the card reused it, and the unchanged count afterwards shows that the reload
    // added none beside it.
    for (const RecordFieldPiece& piece : reloaded.fields) {
        if (const auto kept = states.find(piece.id); kept != states.end()) {
            EXPECT_EQ(piece.editorState, kept->second.data()) << piece.id.toStdString();
        }
    }
    EXPECT_EQ(gallery->fieldEditorCount(), int(states.size()));
}

} // namespace gallery_test
} // namespace pellum::test
