/*
 * Sets up what a file test runs in: temporary roots, a fake media library and dialogs that give
 * scripted answers. The fake library is opened twice by the same path, once here for its control
 * functions and once by the bindings, so an answer scripted through one handle is seen by calls
 * made through the other. The file paths are started before the test body runs, and pending work
 * is settled before any of the members are destroyed.
 */
#include "tests/services/files/FilesFixture.h"

#include "core/errors/Errors.h"
#include "services/files/bindings/VarnelMediaBindings.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include <dlfcn.h>

namespace pellum::test {

namespace {

// dlsym() returns an untyped address, so Fn must match the C function's real signature; the
// compiler cannot check it. A missing symbol throws instead of giving a null pointer to call.
template<typename Fn>
Fn control(void* handle, const char* name)
{
    auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    if (!fn)
        throw std::runtime_error(std::string("fake media library lacks ") + name);
    return fn;
}

} // namespace

FakeMedia::FakeMedia(std::string libraryPath)
{
    // The same path gives the same loaded image the bindings use.
    m_handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error("cannot load the fake media library " + libraryPath);
    // The library stays loaded between tests and keeps its state, so scripts and recorded calls
    // from an earlier test are cleared first.
    control<void (*)()>(m_handle, "fake_media_reset")();
    m_bindings = std::make_shared<files::VarnelMediaBindings>(libraryPath);
}

FakeMedia::~FakeMedia() = default;

void FakeMedia::scriptDetect(const QString& path, int code, const FileFormatInfo& info)
{
    // The UTF-8 bytes live only until the end of this statement, so the pointer is good for this
    // one call.
    control<void (*)(const char*, int32_t, const FileFormatInfo*)>(m_handle, "fake_media_script_detect")(
        path.toUtf8().constData(), code, &info);
}

void FakeMedia::scriptResult(const char* symbol, int code, double value)
{
    control<void (*)(const char*, int32_t, double)>(m_handle, "fake_media_script_result")(symbol, code, value);
}

std::vector<std::string> FakeMedia::takeCalls()
{
    auto take = control<int32_t (*)(char*, int32_t)>(m_handle, "fake_media_take_calls");
    std::string buffer(1 << 16, '\0');
    const int32_t length = take(buffer.data(), int32_t(buffer.size()));
    // A reported length beyond the buffer is cut to 65535, one less than its size.
    buffer.resize(std::min<std::size_t>(std::size_t(length), buffer.size() - 1));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < buffer.size()) {
        const std::size_t end = buffer.find('\n', start);
        // For a last line without a newline, end is npos and substr() stops at the end of the
        // text. "a\nb" and "a\nb\n" both give two lines, with no empty one at the end.
        lines.push_back(buffer.substr(start, end - start));
        start = end == std::string::npos ? buffer.size() : end + 1;
    }
    return lines;
}

FileFormatInfo FakeMedia::emptyInfo()
{
    FileFormatInfo info{};
    // The rest is zero-filled; these four hold -1, so a field the test leaves alone differs from
    // code 0.
    info.imageContainer = info.videoContainer = info.videoCodec = info.audioContainer = -1;
    return info;
}

Future<QStringList> FakeFileDialogs::openFiles(QStringList extensions)
{
    offeredExtensions.push_back(extensions);
    return Future<QStringList>::ready(chosen);
}

Future<std::optional<QString>> FakeFileDialogs::saveFile(QString suggestedName)
{
    suggestedNames.push_back(suggestedName);
    return Future<std::optional<QString>>::ready(saveTarget);
}

FilesWorld::FilesWorld()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_temporaryRoot = m_dir.filePath(QStringLiteral("tmp-root"));
    m_permanentRoot = m_dir.filePath(QStringLiteral("support-root"));
    m_scratch = m_dir.filePath(QStringLiteral("scratch"));
    QDir().mkpath(m_scratch);
    // The lambdas hold their own copies of the folder names and do not refer back to this object.
    m_paths = std::make_unique<files::FilePaths>(
        files::FilePaths::Directories{[t = m_temporaryRoot] { return t; }, [p = m_permanentRoot] { return p; }});
    await(m_paths->initialize());
}

FilesWorld::~FilesWorld()
{
    settle();
}

QString FilesWorld::writeScratch(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(m_scratch).filePath(name);
    QFile out(path);
    // A short write throws as well, so no test goes on with a truncated file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Encodes a real image, so its width and height can be read back from the bytes.
QByteArray FilesWorld::png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void expectRefused(const std::vector<RefusedBuild>& cases)
{
    for (const auto& [expected, build] : cases) {
        try {
            // Only an ArgumentError is caught. Any other exception leaves the loop, and the
            // remaining cases do not run.
            build();
            ADD_FAILURE() << expected << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

} // namespace pellum::test
