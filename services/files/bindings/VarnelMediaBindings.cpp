/*
 * Resolves the media library's functions lazily and caches both handle and addresses in atomics.
 * `address` tries its slot without a lock, then takes the mutex, calls `open` for the handle and
 * stores what `dlsym` finds. `defaultPath` only picks a path; nothing is loaded until an address
 * is asked for.
 */
#include "services/files/bindings/VarnelMediaBindings.h"

#include "core/errors/Errors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

namespace pellum::files {

namespace {

// Kept in the order of `Symbol`, because `name` indexes by enumerator value: `image_thumb` is 2
// and reads `kNames[2]`. A swapped pair would bind calls to the wrong function without any error.
constexpr std::array<const char*, VarnelMediaBindings::kSymbolCount> kNames{
    "file_detect_format", "image_compress",     "image_thumb",        "audio_compress",  "video_compress",
    "audio_remux",        "pdf_get_page_count", "recorder_start",     "recorder_stop",   "recorder_amplitude",
    "recorder_duration",  "player_open",        "player_play",        "player_pause",    "player_stop",
    "player_seek",        "player_position",    "player_duration",    "player_state",
};

QString inDirectory(const QString& dir)
{
    // A relative directory is anchored at the working directory, so the constructor's absolute
    // path check holds. `/opt/x/bin/../lib/pellum` comes out as
    // `/opt/x/lib/pellum/libvarnel_media.so`.
    return QDir::cleanPath(QDir(QDir::current().absoluteFilePath(dir)).absoluteFilePath(
        QString::fromLatin1(VarnelMediaBindings::kFileName)));
}

} // namespace

VarnelMediaBindings::VarnelMediaBindings(std::string path) : m_path(std::move(path))
{
    if (m_path.empty() || m_path.front() != '/')
        throw ArgumentError("VarnelMediaBindings: the library path must be absolute: " + m_path);
}

const char* VarnelMediaBindings::name(Symbol symbol)
{
    return kNames[static_cast<std::size_t>(symbol)];
}

// Called with `m_mutex` held by `address`, so two first calls cannot both load the library.
void* VarnelMediaBindings::open() const
{
    if (void* library = m_library.load(std::memory_order_acquire))
        return library;
    // RTLD_LOCAL: the library's own FFmpeg symbols must not answer anybody else's lookups.
    void* library = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        throw RecoverableError("Failed to load dynamic library '" + m_path + "': " + (error ? error : "unknown error"));
    }
    m_library.store(library, std::memory_order_release);
    return library;
}

void* VarnelMediaBindings::address(Symbol symbol) const
{
    auto& slot = m_addresses[static_cast<std::size_t>(symbol)];
    if (void* found = slot.load(std::memory_order_acquire))
        return found;
    std::lock_guard lock(m_mutex);
    // Another thread may have filled the slot while this one waited for the lock.
    if (void* found = slot.load(std::memory_order_acquire))
        return found;
    void* library = open();
    ::dlerror();
    // The error state was cleared just before, so a message read after a null result belongs to
    // this lookup.
    void* found = ::dlsym(library, name(symbol));
    if (!found) {
        const char* error = ::dlerror();
        throw RecoverableError(std::string("Failed to lookup symbol '") + name(symbol) + "': " + (error ? error : "not found"));
    }
    slot.store(found, std::memory_order_release);
    return found;
}

std::string VarnelMediaBindings::defaultPath()
{
#ifndef PELLUM_SHIPPED
    QStringList dirs;
    const QString fromEnvironment = qEnvironmentVariable("PELLUM_VARNEL_MEDIA_DIR");
    if (!fromEnvironment.isEmpty())
        dirs << fromEnvironment;
#ifdef PELLUM_VARNEL_MEDIA_BUILD_DIR
    dirs << QStringLiteral(PELLUM_VARNEL_MEDIA_BUILD_DIR);
#endif
    for (const QString& dir : dirs) {
        const QString candidate = inDirectory(dir);
        if (QFileInfo(candidate).isFile())
            return candidate.toStdString();
    }
#endif
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Returned without checking that the file exists; a missing library shows up as the load error
    // in `open`.
    return inDirectory(QDir(appDir).absoluteFilePath(QStringLiteral("../lib/pellum"))).toStdString();
}

} // namespace pellum::files
