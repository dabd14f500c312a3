#pragma once

#include "native/varnel_media/VarnelMediaAbi.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/FileStorage.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileDialogs.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellum::files {
class VarnelMediaBindings;
} // namespace pellum::files

namespace pellum::test {

//! The fake media library, loaded from the test tree, with its control calls.
class FakeMedia
{
public:
    //! Opens bindings over \a libraryPath (the whole fake unless given).
    explicit FakeMedia(std::string libraryPath = FAKE_MEDIA_PATH);
    ~FakeMedia();

    //! The media calls over the fake, for the objects a test builds.
    files::MediaCalls calls() const { return files::MediaCalls(m_bindings); }

    void scriptDetect(const QString& path, int code, const FileFormatInfo& info);
    void scriptResult(const char* symbol, int code, double value = 0.0);
    //! The calls made since the last look, one a line.
    std::vector<std::string> takeCalls();

    static FileFormatInfo emptyInfo();

private:
    void* m_handle = nullptr;
    std::shared_ptr<files::VarnelMediaBindings> m_bindings;
};

//! Open and save dialogs that answer what the test put in.
class FakeFileDialogs : public files::FileDialogs
{
public:
    Future<QStringList> openFiles(QStringList extensions) override;
    Future<std::optional<QString>> saveFile(QString suggestedName) override;

    QStringList chosen;
    std::optional<QString> saveTarget;
    std::vector<QStringList> offeredExtensions;
    std::vector<QString> suggestedNames;
};

//! File roots in a temporary folder, the fake media library and fake dialogs, for the
//! life of one test.
class FilesWorld
{
public:
    FilesWorld();
    ~FilesWorld();

    //! Writes \a bytes to \a name in the scratch folder (outside both roots).
    QString writeScratch(const QString& name, const QByteArray& bytes) const;
    //! A real PNG of the given size.
    static QByteArray png(int width, int height);

    //! The test's file roots, started.
    files::FilePaths& paths() { return *m_paths; }
    //! The roots and the fake media library alone, as the file models' storage operations
    //! take them.
    files::FileStorage storage() { return {m_paths.get(), nullptr, {}, m_media.calls()}; }

    QTemporaryDir m_dir;
    QString m_temporaryRoot;
    QString m_permanentRoot;
    QString m_scratch;
    std::unique_ptr<files::FilePaths> m_paths;
    FakeMedia m_media;
    FakeFileDialogs m_dialogs;
};

class FilesTest : public ::testing::Test, public FilesWorld
{
};

//! A build that must fail, with the ArgumentError text it must fail with.
using RefusedBuild = std::pair<std::string, std::function<void()>>;
//! Runs each build of \a cases and expects it to fail with an ArgumentError of exactly its text.
void expectRefused(const std::vector<RefusedBuild>& cases);

} // namespace pellum::test
