/*
 * Turns the user's choice in the open dialog into private copies of files whose detected kind is
 * allowed. A pick runs in two stages: pickFileRefs yields only paths and names, then
 * resolveFileRef detects the kind, checks it and copies the file. The dialog filters by extension
 * alone, so the check after detection is what enforces the allowed kinds. pickFromFiles chains
 * both stages for images.
 */
#include "services/files/service/FilePicker.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileActions.h"
#include "services/files/service/FileDialogs.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <algorithm>

namespace pellum::files {

namespace {

// An empty list and one holding other both lift the restriction, for the dialog filter and for the
// check in resolveFileRef alike.
bool anyKind(const std::vector<FileType>& types)
{
    return types.empty() || std::find(types.begin(), types.end(), FileType::other) != types.end();
}

QString listed(const std::vector<FileType>& types)
{
    QStringList labels;
    for (FileType t : types)
        labels << fileTypeLabel(t);
    return QLatin1Char('[') + labels.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QStringList FilePicker::extensionsFor(const std::vector<FileType>& types)
{
    if (anyKind(types))
        return {};
    QStringList out;
    // The first occurrence fixes the place of an extension; kinds that share one do not list it
    // twice.
    for (FileType t : types)
        for (const QString& ext : fileTypeExtensions(t))
            if (!out.contains(ext))
                out << ext;
    return out;
}

Future<std::vector<PickedFileRef>> FilePicker::pickFileRefs(std::vector<FileType> types)
{
    Future<QStringList> chosen = m_dialogs.openFiles(extensionsFor(types));
    const QStringList paths = co_await chosen;
    std::vector<PickedFileRef> refs;
    // A cancelled dialog gives no paths and so no refs; an empty path is dropped because it names
    // no file.
    for (const QString& path : paths)
        if (!path.isEmpty())
            refs.push_back({path, QFileInfo(path).fileName()});
    co_return refs;
}

Future<std::shared_ptr<AppFile>> FilePicker::resolveFileRef(PickedFileRef ref, std::vector<FileType> types)
{
    Future<std::shared_ptr<AppFile>> detecting = AppFile::fromPickedFile(m_media, ref);
    std::shared_ptr<AppFile> picked = co_await detecting;
    // Checked before the target is built, so a refused file leaves no copy behind.
    if (!anyKind(types) && std::find(types.begin(), types.end(), picked->kind()) == types.end())
        throw RecoverableError("Picked file \"" + picked->name().toStdString() + "\" is not one of the allowed types "
                               + listed(types).toStdString() + " (detected: " + fileTypeLabel(picked->kind()).toStdString()
                               + ")");
    // The temporary root is asked for only once the paths are initialized, which the first pick
    // may have to start itself.
    FilePaths& paths = m_paths;
    if (!paths.isInitialized()) {
        Future<void> started = paths.initialize();
        co_await started;
    }
    // Only the last segment: a name with folders in it must not steer where the copy goes.
    const QString name = QFileInfo(picked->name()).fileName();
    // The fresh UUID keeps picks of equal name apart: two files called a.png get two different
    // targets, both ending in "-a.png".
    const QString target =
        paths.temp().file(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + name);
    Future<std::shared_ptr<AppFile>> copying = FileActions::copy(m_media, picked, target);
    co_return co_await copying;
}

Future<std::vector<std::shared_ptr<AppFile>>> FilePicker::pickFromFiles()
{
    // Named, not braced in place: g++ 12 cannot keep an initializer list in a coroutine frame.
    const std::vector<FileType> images(1, FileType::image);
    Future<std::vector<PickedFileRef>> picking = pickFileRefs(images);
    const std::vector<PickedFileRef> refs = co_await picking;
    std::vector<Future<std::shared_ptr<AppFile>>> copies;
    for (const PickedFileRef& ref : refs)
        copies.push_back(resolveFileRef(ref, images));
    Future<std::vector<std::shared_ptr<AppFile>>> all = async::whenAll(std::move(copies));
    co_return co_await all;
}

} // namespace pellum::files
