/*
 * Exercises the file picker, the file service and the media kit service with scripted dialogs, a
 * fake media library and a queue driver that counts its calls. Picker tests put paths into the
 * fake dialogs, then look at the extensions offered, the references returned or the copies made.
 * Service tests reach the service through a slot that builds a fresh instance after a reset, while
 * the queue driver, network and picker stay the same, so the counters add up across instances.
 * Connectivity changes are injected at the source, and the tests let pending work settle before
 * they count.
 */
#include "core/network/FakeConnectivitySource.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/network/NetworkUtils.h"
#include "services/files/data/repository/UploadQueueDriver.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FilePicker.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pellum::test {
namespace {

using namespace files;

class FilePickerTest : public FilesTest
{
protected:
    FilePicker& picker() { return m_picker; }

    // FilesTest is a base class, so its dialogs, started roots and media library exist before this
    // initializer runs and are destroyed after the picker.
    FilePicker m_picker{m_dialogs, paths(), m_media.calls()};
};

// No files are chosen here, so each call yields nothing, but the fake dialog still records one
// extension list per call, in call order.
TEST_F(FilePickerTest, TheFilterFollowsTheKinds)
{
    await(picker().pickFileRefs({FileType::document}));
    await(picker().pickFileRefs({}));
    await(picker().pickFileRefs({FileType::image, FileType::other}));
    await(picker().pickFileRefs({FileType::image, FileType::image}));
    // An assertion rather than an expectation, because the lines below index all four entries.
    ASSERT_EQ(m_dialogs.offeredExtensions.size(), 4u);
    EXPECT_EQ(m_dialogs.offeredExtensions[0], fileTypeExtensions(FileType::document));
    EXPECT_FALSE(m_dialogs.offeredExtensions[0].contains(QStringLiteral("png")));
    // An empty list stands for no filter. It results both from naming no kind and from including
    // "other", even when "image" is named beside it.
    EXPECT_TRUE(m_dialogs.offeredExtensions[1].isEmpty());
    EXPECT_TRUE(m_dialogs.offeredExtensions[2].isEmpty());
    EXPECT_EQ(m_dialogs.offeredExtensions[3], fileTypeExtensions(FileType::image));
    // removeDuplicates() returns how many entries it took out, so 0 shows that naming the same
    // kind twice did not repeat its extensions.
    EXPECT_EQ(m_dialogs.offeredExtensions[3].removeDuplicates(), 0);
    // Merging two kinds must neither lose "mov" nor list it twice.
    EXPECT_EQ(FilePicker::extensionsFor({FileType::video, FileType::audio}).count(QStringLiteral("mov")), 1);
}

TEST_F(FilePickerTest, ChosenFilesBecomeReferences)
{
    // The empty path in the middle must be dropped: three answers give two references, and index 1
    // is the third answer.
    m_dialogs.chosen = {QStringLiteral("/home/u/a.png"), QString(), QStringLiteral("/home/u/b c.pdf")};
    const auto refs = await(picker().pickFileRefs({}));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].path, QStringLiteral("/home/u/b c.pdf"));
    EXPECT_EQ(refs[1].name, QStringLiteral("b c.pdf"));
    // With nothing chosen the result is an empty list, not an error.
    m_dialogs.chosen.clear();
    EXPECT_TRUE(await(picker().pickFileRefs({FileType::image})).empty());
}

// The content decides the kind, not the name: PNG bytes called "photo.pdf" count as an image. The
// refusal names the file, the allowed kinds and the kind detected.
TEST_F(FilePickerTest, APngNamedPdfIsRefusedAsADocument)
{
    const QString path = writeScratch(QStringLiteral("photo.pdf"), png(64, 48));
    try {
        await(picker().resolveFileRef({path, QStringLiteral("photo.pdf")}, {FileType::document}));
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test by itself.
        ADD_FAILURE() << "no refusal";
    } catch (const RecoverableError& e) {
        EXPECT_STREQ(e.what(), "Picked file \"photo.pdf\" is not one of the allowed types [FileType.document] "
                               "(detected: FileType.image)");
    }
    // A refused pick may leave no copy behind in the temporary root.
    EXPECT_TRUE(QDir(m_temporaryRoot).isEmpty());
    try {
        await(picker().resolveFileRef({path, QStringLiteral("photo.pdf")}, {FileType::video, FileType::audio}));
        ADD_FAILURE() << "no refusal";
    } catch (const RecoverableError& e) {
        // Several allowed kinds are listed in the order the caller gave them.
        EXPECT_NE(std::string(e.what()).find("[FileType.video, FileType.audio]"), std::string::npos);
    }
}

TEST_F(FilePickerTest, AnAllowedPickBecomesAPrivateCopyOfItsKind)
{
    const QString path = writeScratch(QStringLiteral("photo.pdf"), png(64, 48));
    auto first = await(picker().resolveFileRef({path, QStringLiteral("photo.pdf")}, {FileType::image}));
    // An empty list of kinds allows any kind, so the same file passes here without "image" being
    // named.
    auto second = await(picker().resolveFileRef({path, QStringLiteral("photo.pdf")}, {}));
    for (const auto& copy : {first, second}) {
        // The copy is an ImageFile although its name ends in ".pdf", since the type follows the
        // detected content.
        auto image = std::dynamic_pointer_cast<ImageFile>(copy);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 64);
        EXPECT_EQ(image->height(), 48);
        EXPECT_EQ(QFileInfo(copy->path()).absolutePath(), m_temporaryRoot);
        EXPECT_TRUE(QFileInfo(copy->path()).fileName().endsWith(QStringLiteral("-photo.pdf")));
        // 46 characters in all: a prefix of 36, the hyphen, and the 9 of "photo.pdf".
        EXPECT_EQ(QFileInfo(copy->path()).fileName().size(), 36 + 1 + 9);
    }
    // Both picks come from one source file, so the prefix has to differ between copies or the
    // second would overwrite the first.
    EXPECT_NE(first->path(), second->path());
    // Resolving copies the file and does not move or rewrite it: the source still holds the same
    // bytes.
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), png(64, 48));
}

TEST_F(FilePickerTest, PickFromFilesResolvesEveryImageOrFailsWhole)
{
    const QString a = writeScratch(QStringLiteral("a.png"), png(5, 5));
    const QString b = writeScratch(QStringLiteral("b.png"), png(7, 3));
    m_dialogs.chosen = {a, b};
    const auto copies = await(picker().pickFromFiles());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<ImageFile>(copies[1])->width(), 7);
    EXPECT_EQ(m_dialogs.offeredExtensions.back(), fileTypeExtensions(FileType::image));

    // "a.png" alone would resolve, but one PDF among the picks fails the whole call instead of
    // returning a partial list.
    m_dialogs.chosen = {a, writeScratch(QStringLiteral("c.pdf"), "%PDF-1.7\n")};
    EXPECT_THROW(await(picker().pickFromFiles()), RecoverableError);
}

//! The upload queue as the file service drives it.
class RecordingFileRepository : public UploadQueueDriver
{
public:
    // The futures are ready at once, so a count changes as soon as the service makes the call,
    // with no event loop turn needed on this side.
    Future<void> initialize() override { ++initializations; return Future<void>::ready(); }
    Future<bool> sync() override { ++syncs; return Future<bool>::ready(true); }
    Future<bool> wipe() override { ++wipes; return Future<bool>::ready(true); }
    void reset() override { ++resets; }
    int initializations = 0, syncs = 0, wipes = 0, resets = 0;
};

class FileServiceTest : public FilesTest
{
protected:
    void SetUp() override
    {
        m_network = std::make_unique<network::NetworkUtils>(m_source);
        await(m_network->initialize());
    }
    void TearDown() override
    {
        // get() builds a service when the slot holds none, so exists() is asked first to avoid
        // creating one merely to reset it.
        if (m_services.exists())
            m_services.get().reset();
        // Pending work gets its turn while the network, repository and picker are still alive.
        settle();
    }
    //! The current service of the holder, as the program holds it: a reset retires it.
    FileService& service() { return m_services.get(); }
    void connect(bool on)
    {
        // Emits the change and then settles, so a test can check the counters straight after the
        // call.
        m_source->emitChange({on ? network::ConnectionKind::wifi : network::ConnectionKind::none});
        settle();
    }

    std::shared_ptr<network::FakeConnectivitySource> m_source = std::make_shared<network::FakeConnectivitySource>();
    std::unique_ptr<network::NetworkUtils> m_network;
    std::shared_ptr<RecordingFileRepository> m_repository = std::make_shared<RecordingFileRepository>();
    FilePicker m_picker{m_dialogs, paths(), m_media.calls()};
    // Declared last so that it is destroyed first: the service holds plain pointers to the network
    // and the picker. The factory reads m_network when it runs, not when the slot is made, so
    // service() may be called only after SetUp has filled it.
    lifecycle::RetiringSlot<FileService> m_services{[this] {
        return std::make_unique<FileService>(
            FileService::Dependencies{m_repository, m_network.get(), {}, &m_picker, m_services.retirement(), {}});
    }};
};

TEST_F(FileServiceTest, StartsTheQueueAndDrainsItWhenTheNetworkReturns)
{
    await(service().initialize());
    settle();
    EXPECT_EQ(m_repository->initializations, 1);
    // Starting accounts for one sync. Gaining wifi then makes it two, and losing the network adds
    // none.
    EXPECT_EQ(m_repository->syncs, 1);
    connect(true);
    EXPECT_EQ(m_repository->syncs, 2);
    connect(false);
    EXPECT_EQ(m_repository->syncs, 2);
}

TEST_F(FileServiceTest, AfterResetANewInstanceWaitsForItsOwnStart)
{
    FileService& first = service();
    await(first.initialize());
    settle();
    first.reset();
    EXPECT_EQ(m_repository->resets, 1);
    FileService& second = service();
    // Addresses can tell the two apart only while the retired instance still occupies its memory,
    // so this leans on the slot not freeing it straight away.
    EXPECT_NE(&first, &second);
    EXPECT_FALSE(second.listening());
    connect(true);
    // The first service no longer listens and the second has not started, so this change reaches
    // nobody and the count stays at 1.
    EXPECT_EQ(m_repository->syncs, 1);
    await(second.initialize());
    connect(false);
    connect(true);
    // Starting the second service gives sync 2, going offline adds none, and coming back gives
    // sync 3.
    EXPECT_EQ(m_repository->syncs, 3);
}

TEST_F(FileServiceTest, WipeEmptiesTheQueueAndDropsTheService)
{
    FileService& first = service();
    await(first.initialize());
    // A wipe also resets the service, which is why one reset is counted below and the slot then
    // hands out another instance.
    EXPECT_TRUE(await(first.wipe()));
    EXPECT_EQ(m_repository->wipes, 1);
    EXPECT_EQ(m_repository->resets, 1);
    EXPECT_NE(&service(), &first);
}

TEST_F(FileServiceTest, ExportToUserStorage)
{
    const QString local = writeScratch(QStringLiteral("records.xlsx"), "PK\x03\x04 sheet");
    m_dialogs.saveTarget = m_dir.filePath(QStringLiteral("Downloads/records.xlsx"));
    // The target's folder is created beforehand, so the export only has to write the file.
    QDir().mkpath(m_dir.filePath(QStringLiteral("Downloads")));
    EXPECT_TRUE(await(service().exportToUserStorage(QStringLiteral("Records.xlsx"), local)));
    EXPECT_EQ(m_dialogs.suggestedNames.back(), QStringLiteral("Records.xlsx"));
    EXPECT_EQ(QFileInfo(*m_dialogs.saveTarget).size(), QFileInfo(local).size());
    // An unset target is how the fake dialog reports a cancelled save, which gives false and not
    // an error.
    m_dialogs.saveTarget.reset();
    EXPECT_FALSE(await(service().exportToUserStorage(QStringLiteral("Records.xlsx"), local)));
    // The target is still unset, so a cancelled dialog would give false. The exception shows that
    // a missing source is noticed regardless of the dialog's answer.
    EXPECT_THROW(await(service().exportToUserStorage(QStringLiteral("x"), m_dir.filePath(QStringLiteral("gone")))),
                 RecoverableError);
}

TEST(MediaKitServiceTest, SetsUpThePlaybackLibraryOnce)
{
    MediaKitService service;
    // The count is static and may already have been raised by other tests in the process, so only
    // the difference is checked.
    const int before = MediaKitService::setUpCount();
    await(service.initialize());
    await(service.initialize());
    EXPECT_EQ(MediaKitService::setUpCount(), before + 1);
    EXPECT_TRUE(service.isInitialized());
}

TEST(FileServiceWiringTest, AServiceWithoutItsPickerOrItsConnectivityIsNotBuilt)
{
    network::NetworkUtils network(std::make_shared<network::FakeConnectivitySource>());
    FakeFileDialogs dialogs;
    files::FilePaths roots;
    FilePicker picker(dialogs, roots, files::MediaCalls());
    const struct
    {
        network::NetworkUtils* network;
        FilePicker* picker;
        const char* error;
    } cases[] = {
        {nullptr, nullptr, "FileService: required ports unset: network, picker"},
        {&network, nullptr, "FileService: required ports unset: picker"},
        {nullptr, &picker, "FileService: required ports unset: network"},
    };
    for (const auto& c : cases) {
        try {
            // The repository is left empty in all three cases, yet no expected text names it: only
            // the network and the picker are required. When both are missing, one message lists
            // both, network first.
            FileService service(FileService::Dependencies{{}, c.network, {}, c.picker, {}, {}});
            ADD_FAILURE() << "no failure: " << c.error;
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

} // namespace
} // namespace pellum::test
