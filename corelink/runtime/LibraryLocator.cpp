/*
 * Chooses the path of the core library and a text that tells how it was chosen. Development builds
 * take the first candidate directory that really holds the file; otherwise the installed path is
 * returned without checking that it exists, so a missing file shows only on opening. Each miss is
 * added to the text, for use in error messages.
 */
#include "corelink/runtime/LibraryLocator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace pellum::corelink {

namespace {

#ifndef PELLUM_SHIPPED
//! The first development location that holds the library, or empty; \a tried collects
//! the directories that did not.
QString developmentPath(QString& tried)
{
    QStringList dirs;
    const auto fromEnvironment = qEnvironmentVariable(LibraryLocator::kDirectoryVariable);
    if (!fromEnvironment.isEmpty())
        dirs << fromEnvironment;
#ifdef PELLUM_VARNEL_CORE_BUILD_DIR
    dirs << QStringLiteral(PELLUM_VARNEL_CORE_BUILD_DIR);
#endif
    for (const auto& dir : dirs) {
        // A relative directory is resolved against the working directory: with /src as the latter,
        // "build" gives /src/build/libvarnel_core.so. An absolute one stays as it is.
        const QFileInfo file(QDir(QDir::current().absoluteFilePath(dir)), QString::fromLatin1(LibraryLocator::kFileName));
        if (file.isFile())
            return QDir::cleanPath(file.absoluteFilePath());
        tried += QStringLiteral("; development path %1 did not exist").arg(file.absoluteFilePath());
    }
    return {};
}
#endif

} // namespace

std::string LibraryLocator::installedPath()
{
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // For a program in /opt/app/bin this gives /opt/app/lib/libvarnel_core.so.
    return QDir::cleanPath(QDir(appDir).absoluteFilePath(QStringLiteral("../lib/") + QString::fromLatin1(kFileName)))
        .toStdString();
}

LibraryLocator::Choice LibraryLocator::locate()
{
    QString tried;
#ifndef PELLUM_SHIPPED
    const auto dev = developmentPath(tried);
    if (!dev.isEmpty())
        return {dev.toStdString(), "by open(" + dev.toStdString() + ") (development build)" + tried.toStdString()};
#endif
    const auto path = installedPath();
    return {path, "by open(" + path + ")" + tried.toStdString()};
}

} // namespace pellum::corelink
