/*
 * Wraps the C functions of the media library in Qt types, futures and enums. Calls that take
 * files, and those that stop the recorder or player, mostly go through a worker, while the short
 * player and recorder queries run directly on the calling thread. Both ways look up a symbol in
 * the shared bindings and call it with a signature written out here, which has to match the
 * library's own. Most calls hand back the library's number unchanged and fail with StateError
 * without a library; format detection and the asynchronous page count turn failures into a plain
 * result instead.
 */
#include "services/files/bindings/MediaCalls.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "native/varnel_media/VarnelMediaAbi.h"
#include "services/files/bindings/VarnelMediaBindings.h"

#include <QtCore/QByteArray>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace pellum::files {

// The record is a binary interface between two deliverables: pin its layout.
static_assert(sizeof(FileFormatInfo) == 80);
// The name takes bytes 4 to 35, so imageContainer starts at 36. The four-byte bitrate ends at 68,
// and duration, a double, is aligned up to 72, which leaves four bytes of padding and brings the
// record to 80.
static_assert(offsetof(FileFormatInfo, fileType) == 0);
static_assert(offsetof(FileFormatInfo, documentFormat) == 4);
static_assert(offsetof(FileFormatInfo, imageContainer) == 36);
static_assert(offsetof(FileFormatInfo, videoContainer) == 40);
static_assert(offsetof(FileFormatInfo, videoCodec) == 44);
static_assert(offsetof(FileFormatInfo, audioContainer) == 48);
static_assert(offsetof(FileFormatInfo, audioCodec) == 52);
static_assert(offsetof(FileFormatInfo, width) == 56);
static_assert(offsetof(FileFormatInfo, height) == 60);
static_assert(offsetof(FileFormatInfo, bitrate) == 64);
static_assert(offsetof(FileFormatInfo, duration) == 72);

namespace {

using Symbol = VarnelMediaBindings::Symbol;
using PathCall = int32_t (*)(const char*);
using TwoPathCall = int32_t (*)(const char*, const char*);
using VoidCall = int32_t (*)();
using RealCall = double (*)();

constexpr const char* kNoLibrary = "MediaCalls: no media library was given";

// Runs on the calling thread. Fn is not checked against the symbol, so a wrong signature compiles
// and then breaks at run time.
template<typename Fn, typename... Args>
auto call(const VarnelMediaBindings& lib, Symbol symbol, Args... args)
{
    return lib.entry<Fn>(symbol)(args...);
}

//! Runs \a work on a worker with \a lib, which the worker keeps alive; the paths travel as
//! UTF-8 copies that the worker owns and frees whatever happens.
template<typename F>
Future<int> onWorker(std::shared_ptr<const VarnelMediaBindings> lib, F work)
{
    // The library check sits inside the job, so a missing library surfaces from the worker's job
    // and not from the method that queued it.
    return async::runOnWorker([lib = std::move(lib), work = std::move(work)]() -> int {
        if (!lib)
            throw StateError(kNoLibrary);
        return work(*lib);
    });
}

// Turns a library number into an enum by plain cast, so the enum's values must follow the
// library's numbering. Numbers outside 0 to count - 1, negative ones included, give none rather
// than an enum value that does not exist.
template<typename Enum>
std::optional<Enum> member(int32_t number, int count = memberCount<Enum>())
{
    if (number < 0 || number >= count)
        return std::nullopt;
    return static_cast<Enum>(number);
}

// Zero and negative measurements count as unknown.
std::optional<int> positive(int32_t value)
{
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}

// Mapped case by case, so FileType need not share the library's numbering; a kind not listed here
// becomes other.
FileType kindOf(int32_t kind)
{
    switch (kind) {
    case VM_FILE_IMAGE:
        return FileType::image;
    case VM_FILE_VIDEO:
        return FileType::video;
    case VM_FILE_AUDIO:
        return FileType::audio;
    case VM_FILE_DOCUMENT:
        return FileType::document;
    default:
        return FileType::other;
    }
}

FormatDetection read(const FileFormatInfo& info)
{
    FormatDetection d;
    d.fileType = kindOf(info.fileType);
    // The name may fill all 32 bytes without a terminating zero.
    const std::size_t length = ::strnlen(info.documentFormat, sizeof info.documentFormat);
    // An empty name is reported as no document format, not as an empty string.
    if (length > 0)
        d.documentFormat = QString::fromLatin1(info.documentFormat, static_cast<qsizetype>(length));
    d.imageContainer = member<ImageContainer>(info.imageContainer);
    d.videoContainer = member<VideoContainer>(info.videoContainer);
    // The count is passed explicitly so that other is the last number accepted; a higher one gives
    // none.
    d.videoCodec = member<VideoCodec>(info.videoCodec, static_cast<int>(VideoCodec::other) + 1);
    d.audioContainer = member<AudioContainer>(info.audioContainer);
    // This field is not optional, so a number out of range falls back to other, which differs from
    // the none of a file that could not be read.
    d.audioCodec = info.audioCodec >= 0 && info.audioCodec <= static_cast<int32_t>(AudioCodec::other)
        ? static_cast<AudioCodec>(info.audioCodec)
        : AudioCodec::other;
    // Measurements are taken over only for kinds they apply to: an image gets no bitrate or
    // duration and an audio file no size, whatever the record holds. A video gets both groups.
    const bool visual = d.fileType == FileType::image || d.fileType == FileType::video;
    const bool timed = d.fileType == FileType::video || d.fileType == FileType::audio;
    if (visual) {
        d.width = positive(info.width);
        d.height = positive(info.height);
    }
    if (timed) {
        d.bitrate = positive(info.bitrate);
        // NaN fails the comparison and so counts as no duration.
        if (info.duration > 0.0)
            d.duration = std::chrono::microseconds(std::llround(info.duration * 1'000'000.0));
    }
    return d;
}

} // namespace

// The bindings may be null here; each call deals with that when it is made.
MediaCalls::MediaCalls(std::shared_ptr<const VarnelMediaBindings> bindings) : m_bindings(std::move(bindings)) {}

// The gate for the calls made on the calling thread: it throws before the pointer is dereferenced.
const std::shared_ptr<const VarnelMediaBindings>& MediaCalls::bindings() const
{
    if (!m_bindings)
        throw StateError(kNoLibrary);
    return m_bindings;
}

// Never fails through the future: a missing library, a code other than VM_OK and any exception
// inside the job all give the default detection. A caller therefore cannot tell an unreadable file
// from a missing library.
Future<FormatDetection> MediaCalls::detectFileFormat(QString path) const
{
    // Converted to UTF-8 before the job is queued; the closure owns the bytes, so the pointer from
    // constData stays valid for the whole native call.
    return async::runOnWorker([lib = m_bindings, path = path.toUtf8()]() -> FormatDetection {
        try {
            if (!lib)
                return {};
            // Zero-filled, as the library expects to find it.
            auto info = std::make_unique<FileFormatInfo>();
            using Detect = int32_t (*)(const char*, FileFormatInfo*);
            if (lib->entry<Detect>(Symbol::file_detect_format)(path.constData(), info.get()) != VM_OK)
                return {};
            return read(*info);
        } catch (...) {
            return {};
        }
    });
}

Future<int> MediaCalls::imageCompress(QString input, QString output, int quality, int maxWidth, int maxHeight) const
{
    return onWorker(m_bindings, [in = input.toUtf8(), out = output.toUtf8(), quality, maxWidth, maxHeight](const VarnelMediaBindings& lib) {
        using Fn = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t);
        return lib.entry<Fn>(Symbol::image_compress)(in.constData(), out.constData(), quality, maxWidth, maxHeight);
    });
}

Future<int> MediaCalls::imageThumb(QString input, QString output, int atMs, int maxWidth, std::optional<int> maxHeight) const
{
    // Without a height the box is square: a maxWidth of 200 allows 200 by 200.
    const int height = maxHeight.value_or(maxWidth);
    return onWorker(m_bindings, [in = input.toUtf8(), out = output.toUtf8(), atMs, maxWidth, height](const VarnelMediaBindings& lib) {
        using Fn = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t);
        return lib.entry<Fn>(Symbol::image_thumb)(in.constData(), out.constData(), atMs, maxWidth, height);
    });
}

Future<int> MediaCalls::audioCompress(QString input, QString output) const
{
    return onWorker(m_bindings, [in = input.toUtf8(), out = output.toUtf8()](const VarnelMediaBindings& lib) {
        using Fn = int32_t (*)(const char*, const char*, int32_t);
        return lib.entry<Fn>(Symbol::audio_compress)(in.constData(), out.constData(), 128000);
    });
}

// The encoding settings are fixed here; callers choose only the two paths.
Future<int> MediaCalls::videoCompress(QString input, QString output) const
{
    return onWorker(m_bindings, [in = input.toUtf8(), out = output.toUtf8()](const VarnelMediaBindings& lib) {
        using Fn = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t, int32_t);
        return lib.entry<Fn>(Symbol::video_compress)(in.constData(), out.constData(), 1500000, VM_VIDEO_CODEC_H264,
                                                     1280, 720);
    });
}

Future<int> MediaCalls::audioRemux(QString input, QString output) const
{
    return onWorker(m_bindings, [in = input.toUtf8(), out = output.toUtf8()](const VarnelMediaBindings& lib) {
        return lib.entry<TwoPathCall>(Symbol::audio_remux)(in.constData(), out.constData());
    });
}

Future<int> MediaCalls::recorderStart(QString path) const
{
    return onWorker(m_bindings, [p = path.toUtf8()](const VarnelMediaBindings& lib) {
        return lib.entry<PathCall>(Symbol::recorder_start)(p.constData());
    });
}

// Stopping goes to a worker, unlike the amplitude and duration queries below, which answer
// directly.
Future<int> MediaCalls::recorderStop() const
{
    return onWorker(m_bindings, [](const VarnelMediaBindings& lib) { return lib.entry<VoidCall>(Symbol::recorder_stop)(); });
}

// Called directly, so it throws StateError at once when there is no library.
double MediaCalls::recorderAmplitude() const
{
    return call<RealCall>(*bindings(), Symbol::recorder_amplitude);
}

double MediaCalls::recorderDuration() const
{
    return call<RealCall>(*bindings(), Symbol::recorder_duration);
}

Future<int> MediaCalls::playerOpen(QString path) const
{
    return onWorker(m_bindings, [p = path.toUtf8()](const VarnelMediaBindings& lib) {
        return lib.entry<PathCall>(Symbol::player_open)(p.constData());
    });
}

int MediaCalls::playerPlay() const
{
    return call<VoidCall>(*bindings(), Symbol::player_play);
}

int MediaCalls::playerPause() const
{
    return call<VoidCall>(*bindings(), Symbol::player_pause);
}

Future<int> MediaCalls::playerStop() const
{
    return onWorker(m_bindings, [](const VarnelMediaBindings& lib) { return lib.entry<VoidCall>(Symbol::player_stop)(); });
}

int MediaCalls::playerSeek(double seconds) const
{
    return call<int32_t (*)(double)>(*bindings(), Symbol::player_seek, seconds);
}

double MediaCalls::playerPosition() const
{
    return call<RealCall>(*bindings(), Symbol::player_position);
}

double MediaCalls::playerDuration() const
{
    return call<RealCall>(*bindings(), Symbol::player_duration);
}

PlayerState MediaCalls::playerState() const
{
    const int32_t code = call<VoidCall>(*bindings(), Symbol::player_state);
    // The cast relies on PlayerState following the library's codes from VM_PLAYER_IDLE to
    // VM_PLAYER_ERROR; a code outside that range is reported as error.
    return code >= VM_PLAYER_IDLE && code <= VM_PLAYER_ERROR ? static_cast<PlayerState>(code) : PlayerState::error;
}

// Blocks the calling thread until the library has answered and throws StateError without a
// library; pdfPageCountAsync does the same work on a worker.
int MediaCalls::pdfGetPageCount(const QString& path) const
{
    // Held in a named variable so that the bytes outlive the native call that reads them.
    const QByteArray p = path.toUtf8();
    return call<int32_t (*)(const char*, const char*)>(*bindings(), Symbol::pdf_get_page_count, p.constData(),
                                                       static_cast<const char*>(nullptr));
}

// Here a missing library or an exception gives -1 instead of an error, so callers check the number
// and need no handler. A code returned by the library itself is passed on as it is.
Future<int> MediaCalls::pdfPageCountAsync(QString path) const
{
    return async::runOnWorker([lib = m_bindings, p = path.toUtf8()]() -> int {
        try {
            if (!lib)
                return -1;
            using Fn = int32_t (*)(const char*, const char*);
            return lib->entry<Fn>(Symbol::pdf_get_page_count)(p.constData(), nullptr);
        } catch (...) {
            return -1;
        }
    });
}

} // namespace pellum::files
