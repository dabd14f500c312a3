/*
 * Copies a file in bounded pieces into a save file that replaces the target only on commit, and
 * moves by renaming first, falling back to that copy plus a delete.
 */
#include "services/files/service/FileCopy.h"

#include "core/errors/Errors.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <filesystem>

namespace pellum::files {

namespace {

constexpr qint64 kPiece = 1 << 20;

[[noreturn]] void fail(const QString& what, const QFileDevice& file)
{
    throw RecoverableError("FileActions: " + what.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

void copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + source, in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + target, out);
    QByteArray piece;
    while (!(piece = in.read(kPiece)).isEmpty()) {
        if (out.write(piece) != piece.size())
            fail(QStringLiteral("cannot write ") + target, out);
    }
    // An empty read means either the end of the file or an error, so without this check a
    // half-read source would be committed as if complete.
    if (in.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read ") + source, in);
    if (!out.commit())
        fail(QStringLiteral("cannot write ") + target, out);
}

void moveFile(const QString& source, const QString& target)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(), error);
    if (!error)
        return;
    // Any rename error leads here, not just a change of volume. The source is deleted only after
    // the copy is committed, because copyFile throws otherwise.
    copyFile(source, target);
    if (!QFile::remove(source))
        throw RecoverableError("FileActions: moved " + source.toStdString() + " but cannot delete it");
}

} // namespace pellum::files
