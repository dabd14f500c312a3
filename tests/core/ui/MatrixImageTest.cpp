/*
 * Checks how a chat picture finds its file and what its view shows meanwhile: a loading state, a
 * request to tap, a failure or the picture. Fakes replace the file stores; the test holds their
 * unfinished answers and completes them when it chooses, which makes late, failed and unwanted
 * answers easy to stage. Answers arrive asynchronously, so a test settles the event loop or
 * advances the fake clock before it looks at the state. The last tests cover the simpler view for
 * files known by an id.
 */
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/ui/ChatMediaFiles.h"
#include "core/ui/ImageFileState.h"
#include "core/ui/MatrixImageState.h"
#include "core/ui/QmlProgramObjects.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;
using pellum::async::Completer;
using pellum::async::FakeClock;
using pellum::ui::ChatMediaFile;
using pellum::ui::ChatMediaFiles;
using pellum::ui::ImageFileState;
using pellum::ui::MatrixImageState;
using pellum::ui::OwnMediaPaths;
using pellum::ui::QmlProgramObjects;
using pellum::ui::RemoteFiles;

// Links the static QML plugin into the test program; without it the import of Pellum.Ui below
// would find no module.
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

namespace {

// A file store whose answers the test gives, one pending request at a time per kind.
class FakeChatMediaFiles : public ChatMediaFiles
{
public:
    std::map<QString, QString> onDisk;
    int resolveCalls = 0;
    int cachedCalls = 0;
    // Each new request replaces the completer of the one before. A test that wants to answer an
    // older request must move its completer out first.
    std::unique_ptr<Completer<std::optional<QString>>> pendingResolve;
    std::unique_ptr<Completer<std::optional<QString>>> pendingCached;

    std::optional<QString> locallyCached(const ChatMediaFile&) const override { return std::nullopt; }
    // Answers at once from onDisk, with an empty result for an unknown address, but still through
    // a future, so the view learns of it later.
    PathFuture cachedChatMedia(const ChatMediaFile& file) override
    {
        ++cachedCalls;
        pendingCached = std::make_unique<Completer<std::optional<QString>>>();
        const auto found = onDisk.find(file.contentUri);
        pendingCached->complete(found == onDisk.end() ? std::optional<QString>() : std::optional<QString>(found->second));
        return pendingCached->future();
    }
    // Leaves the request open until the test completes pendingResolve.
    PathFuture resolveChatMedia(const ChatMediaFile&) override
    {
        ++resolveCalls;
        pendingResolve = std::make_unique<Completer<std::optional<QString>>>();
        return pendingResolve->future();
    }
};

class MatrixImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The remembered paths are shared by the process, so they are cleared before and after
        // each test to keep one from affecting the next.
        OwnMediaPaths::clear();
        picture = dir.filePath("pic.jpg");
        // A real file is needed, as the views are given its path. It is closed, and so written
        // out, when SetUp() ends.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    void TearDown() override
    {
        pellum::test::settle();
        OwnMediaPaths::clear();
    }
    // Each test uses its own addresses: the resolution cache is shared by the process.
    std::unique_ptr<MatrixImageState> show(const QString& uri, double size = 1000, bool pending = false, const QString& localPath = {})
    {
        // Sets the inputs before componentComplete(), as QML would, so the first lookup sees all
        // of them together. The default size of 1000 is small enough to download without a tap.
        auto state = std::make_unique<MatrixImageState>(&files);
        state->setContentUri(uri);
        state->setFileName("pic.jpg");
        state->setHasFile(!uri.isEmpty());
        state->setFileSize(size);
        state->setPending(pending);
        state->setLocalPath(localPath);
        state->componentComplete();
        return state;
    }

    QTemporaryDir dir;
    QString picture;
    FakeChatMediaFiles files;
};

TEST_F(MatrixImageTest, LargePictureAsksForATapThenDownloads)
{
    auto view = show("mxc://t/large1", 30'000'000);
    pellum::test::settle();
    // The large picture has been looked up among the existing files, but no download may start
    // before the tap.
    EXPECT_EQ(files.cachedCalls, 1);
    EXPECT_EQ(files.resolveCalls, 0);
    EXPECT_TRUE(view->needsTap());
    EXPECT_FALSE(view->loading());
    view->requestDownload();
    EXPECT_TRUE(view->loading());
    EXPECT_FALSE(view->needsTap());
    files.pendingResolve->complete(std::optional<QString>(picture));
    pellum::test::settle();
    EXPECT_EQ(view->path(), picture);
    EXPECT_FALSE(view->loading());
    EXPECT_FALSE(view->failed());
}

TEST_F(MatrixImageTest, LargePictureAlreadyDownloadedNeedsNoTap)
{
    files.onDisk["mxc://t/large2"] = picture;
    auto view = show("mxc://t/large2", 30'000'000);
    pellum::test::settle();
    EXPECT_FALSE(view->needsTap());
    EXPECT_EQ(view->path(), picture);
    // Stored for the next view, which shows it without asking.
    auto again = show("mxc://t/large2", 30'000'000);
    // Checked without settling: the stored resolution must give the path during construction, and
    // the count of lookups stays at one.
    EXPECT_EQ(again->path(), picture);
    EXPECT_EQ(files.cachedCalls, 1);
}

TEST_F(MatrixImageTest, FailedDownloadIsRememberedForFiveMinutes)
{
    // Declared before the views so that their lookups and the age of the failure run on this
    // clock.
    FakeClock clock;
    auto first = show("mxc://t/fails");
    ASSERT_EQ(files.resolveCalls, 1);
    files.pendingResolve->complete(std::optional<QString>());
    // Advancing the clock delivers the completed answer, as settling does in the other tests.
    clock.advance(1ms);
    EXPECT_TRUE(first->failed());
    clock.advance(2min);
    auto second = show("mxc://t/fails");
    EXPECT_TRUE(second->failed());
    EXPECT_FALSE(second->loading());
    EXPECT_EQ(files.resolveCalls, 1);
    // By now 6 minutes have passed since the failure, more than the five it is remembered, so the
    // third view asks again. At 2 minutes the second one did not.
    clock.advance(4min);
    auto third = show("mxc://t/fails");
    EXPECT_TRUE(third->loading());
    EXPECT_EQ(files.resolveCalls, 2);
}

TEST_F(MatrixImageTest, RetryDropsTheRememberedFailure)
{
    auto view = show("mxc://t/retry");
    files.pendingResolve->complete(std::optional<QString>());
    pellum::test::settle();
    ASSERT_TRUE(view->failed());
    // An explicit request overrides the remembered failure and asks at once, without waiting for
    // it to expire.
    view->requestDownload();
    EXPECT_EQ(files.resolveCalls, 2);
    files.pendingResolve->complete(std::optional<QString>(picture));
    pellum::test::settle();
    EXPECT_EQ(view->path(), picture);
}

struct NoSourceCase
{
    const char* name;
    bool pending;
    bool loading;
    bool failed;
};

// The base fixture takes no parameter, so the parameter interface is added beside it.
class MatrixImageNoSourceTest : public MatrixImageTest, public ::testing::WithParamInterface<NoSourceCase>
{
};

TEST_P(MatrixImageNoSourceTest, ShowsSkeletonWhilePendingElseRetry)
{
    const auto& c = GetParam();
    // With no address and a local path that does not exist there is nothing to load. The pending
    // flag alone decides between waiting and failure.
    auto view = show({}, -1, c.pending, dir.filePath("missing.jpg"));
    EXPECT_EQ(view->loading(), c.loading) << c.name;
    EXPECT_EQ(view->failed(), c.failed) << c.name;
    EXPECT_EQ(files.resolveCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixImageNoSourceTest, ::testing::Values(
    NoSourceCase{"pending", true, true, false},
    NoSourceCase{"notPending", false, false, true}));

TEST_F(MatrixImageTest, LocalPathOnlyFromOwnSendState)
{
    // A path that arrived in received content is not shown.
    auto foreign = show({}, -1, false, picture);
    EXPECT_TRUE(foreign->path().isEmpty());
    EXPECT_TRUE(foreign->failed());
    OwnMediaPaths::remember(picture);
    auto own = show({}, -1, true, picture);
    EXPECT_EQ(own->path(), picture);
    EXPECT_FALSE(own->loading());
}

TEST_F(MatrixImageTest, AnswerForAnOldPictureIsDropped)
{
    auto view = show("mxc://t/old");
    // Keeps the first request's completer alive, since the request for the new address would
    // otherwise destroy it.
    auto oldAnswer = std::move(files.pendingResolve);
    view->setContentUri("mxc://t/new");
    pellum::test::settle();
    ASSERT_EQ(files.resolveCalls, 2);
    oldAnswer->complete(std::optional<QString>(picture));
    pellum::test::settle();
    // The late answer belongs to the old address. Accepting it would show the wrong picture, so
    // the view must go on waiting for the new one.
    EXPECT_TRUE(view->path().isEmpty());
    EXPECT_TRUE(view->loading());
    files.pendingResolve->complete(std::optional<QString>());
    pellum::test::settle();
    EXPECT_TRUE(view->failed());
}

TEST_F(MatrixImageTest, UnchangedInputsDoNothing)
{
    auto view = show("mxc://t/same");
    // The size changes from 1000 to 2000, which makes no difference to the picture, so the running
    // request must not be repeated.
    view->setFileSize(2000);
    pellum::test::settle();
    EXPECT_EQ(files.resolveCalls, 1);
}

TEST_F(MatrixImageTest, RemovedViewIgnoresItsAnswer)
{
    auto view = show("mxc://t/removed");
    auto answer = std::move(files.pendingResolve);
    // The view goes before its answer arrives, so the continuation has to notice that and must not
    // touch the destroyed object.
    view.reset();
    answer->complete(std::optional<QString>(picture));
    pellum::test::settle();
    // The answer was not stored either: the view was gone.
    EXPECT_FALSE(files.imageResolutions().contains(QStringLiteral("mxc://t/removed")));
}

// A picture that QML makes looks its file up in the store its engine was given; made in an
// engine given none, it finds no copy.
TEST_F(MatrixImageTest, OneQmlMakesUsesTheStoreItsEngineWasGiven)
{
    // Both engines are declared before the views made in them, so the views are destroyed first.
    QQmlEngine given;
    QmlProgramObjects::provide<ChatMediaFiles>(given, &files);
    QQmlEngine none;
    const auto make = [](QQmlEngine& engine, const char* uri) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import Pellum.Ui\nMatrixImageState { contentUri: \"%1\"; fileName: \"pic.jpg\"; hasFile: true; fileSize: 1000 }")
                              .arg(QLatin1String(uri))
                              .toUtf8(),
                          QUrl());
        // The caller owns what create() returns, so the pointer takes it over. If the QML does not
        // load, the pointer is null and the component's error text is printed.
        std::unique_ptr<MatrixImageState> view(qobject_cast<MatrixImageState*>(component.create()));
        EXPECT_TRUE(view) << component.errorString().toStdString();
        return view;
    };
    const auto over = make(given, "mxc://t/qmlGiven");
    const auto without = make(none, "mxc://t/qmlNone");
    ASSERT_TRUE(over && without);
    // Two views were made but one request came in: the view in the engine without a store had
    // nothing to ask.
    EXPECT_EQ(files.resolveCalls, 1);
    files.pendingResolve->complete(std::optional<QString>(picture));
    pellum::test::settle();
    EXPECT_EQ(over->path(), picture);
    EXPECT_TRUE(without->failed());
    EXPECT_TRUE(without->path().isEmpty());
}

class FakeRemoteFiles : public RemoteFiles
{
public:
    std::map<QString, QString> local;
    QString nextPath;
    int downloads = 0;
    std::unique_ptr<Completer<void>> pending;

    std::optional<QString> existingPath(const QString& id) const override
    {
        const auto found = local.find(id);
        return found == local.end() ? std::nullopt : std::optional(found->second);
    }
    // The future carries no path, only success or failure. The path has to be looked up through
    // existingPath() once the download is done.
    pellum::async::Future<void> download(const QString&) override
    {
        ++downloads;
        pending = std::make_unique<Completer<void>>();
        return pending->future();
    }
};

TEST_F(MatrixImageTest, ImageFileShowsLocalCopyWithoutDownload)
{
    FakeRemoteFiles remote;
    remote.local["f1"] = picture;
    ImageFileState state(&remote);
    state.setFileId("f1");
    state.componentComplete();
    EXPECT_EQ(state.path(), picture);
    EXPECT_EQ(remote.downloads, 0);
}

TEST_F(MatrixImageTest, ImageFileDownloadFailsThenSucceeds)
{
    FakeRemoteFiles remote;
    ImageFileState state(&remote);
    state.setFileId("f2");
    // No local copy is known, so completing the component starts the first download by itself.
    state.componentComplete();
    EXPECT_TRUE(state.downloading());
    remote.pending->completeError(pellum::BackendError("offline"));
    pellum::test::settle();
    EXPECT_FALSE(state.downloading());
    EXPECT_TRUE(state.path().isEmpty());
    state.download();
    // The file is entered before the download completes, because the view looks for it when the
    // answer arrives.
    remote.local["f2"] = picture;
    remote.pending->complete();
    pellum::test::settle();
    EXPECT_EQ(state.path(), picture);
    EXPECT_EQ(remote.downloads, 2);
}

TEST(ImageFileState, RejectsFilesThatAreNotPictures)
{
    try {
        ImageFileState::checkFileType("document");
        // Reached only if no error was thrown. An error of another type is not caught here and
        // fails the test too.
        FAIL() << "no error";
    } catch (const pellum::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Invalid argument (image.fileType): ImageFileView only supports FileType.image: document");
    }
    EXPECT_NO_THROW(ImageFileState::checkFileType("image"));
}

} // namespace
