/*
 * Takes a still by driving a hidden player through one fixed sequence: check the source, configure
 * and start the player, load, wait for a duration, seek, run briefly, take the frame and encode it
 * as JPEG. The calls block and work through the player's event queue on the calling thread. The
 * player belongs to a single grab, and a step that yields nothing leaves the result's jpeg empty.
 */
#include "core/ui/MpvFrameGrabber.h"

#include "core/logging/LogCategories.h"
#include "core/ui/MpvLibrary.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <clocale>
#include <memory>
#include <vector>

namespace pellum::ui {

namespace {

using Clock = std::chrono::steady_clock;

const MpvLibrary& mpv()
{
    return MpvLibrary::get();
}

struct PlayerDeleter
{
    // Held by Player, so the early returns in makePlayer also shut down a half-configured player.
    void operator()(mpv_handle* handle) const { mpv().terminate_destroy(handle); }
};
using Player = std::unique_ptr<mpv_handle, PlayerDeleter>;

bool isSafeHeader(const QByteArray& name, const QByteArray& value)
{
    // The header is sent as one "name: value" line. A line break would begin another header, a NUL
    // would cut the C string short, and a colon in the name would move its end: name "X:Y" with
    // value "1" would read as X with "Y: 1".
    auto clean = [](const QByteArray& text) { return !text.contains('\r') && !text.contains('\n') && !text.contains('\0'); };
    return !name.isEmpty() && !name.contains(':') && clean(name) && clean(value);
}

Player makePlayer(const MpvFrameGrabber::Headers& headers)
{
    // Without the complete library the function pointers may be null, so no call may be made
    // through them.
    if (!mpv().ready)
        return {};
    Player player(mpv().create());
    if (!player)
        return {};
    // Options are set before initialize, since some, such as "config", have to be in place by
    // then. One refused option gives up the player rather than running it with a different
    // configuration.
    for (const auto& [name, value] : MpvFrameGrabber::playerOptions()) {
        if (mpv().set_option_string(player.get(), name.constData(), value.constData()) < 0)
            return {};
    }
    // Owns the text that the nodes below point into, so it has to outlive the set_option call. A
    // header that fails the check is left out and the others are still sent.
    std::vector<QByteArray> lines;
    for (const auto& [name, value] : headers) {
        if (isSafeHeader(name, value))
            lines.push_back(name + ": " + value);
    }
    if (!lines.empty()) {
        // As a node list, so commas inside a header value stay part of it.
        std::vector<mpv_node> items(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            items[i].format = MPV_FORMAT_STRING;
            items[i].u.string = lines[i].data();
        }
        mpv_node_list list{int(items.size()), items.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        if (mpv().set_option(player.get(), "http-header-fields", MPV_FORMAT_NODE, &node) < 0)
            return {};
    }
    if (mpv().initialize(player.get()) < 0)
        return {};
    return player;
}

// The first duration above zero, or 0 when the file ends or the time runs out.
double waitForDuration(mpv_handle* player, std::chrono::milliseconds limit)
{
    mpv().observe_property(player, 1, "duration", MPV_FORMAT_DOUBLE);
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Worked out anew each round, so a run of unrelated events cannot stretch the total wait.
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        // The clock may pass the deadline after the loop test, and the library takes a negative
        // timeout as "wait without limit"; hence the floor of 0.
        const mpv_event* event = mpv().wait_event(player, std::max(0.0, left));
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
            return 0;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto* property = static_cast<const mpv_event_property*>(event->data);
        // The first notification can come before the duration is known, with no value attached, so
        // the format is tested before the data is read.
        if (property->format == MPV_FORMAT_DOUBLE && *static_cast<const double*>(property->data) > 0)
            return *static_cast<const double*>(property->data);
    }
    return 0;
}

// Lets the player run for \a ms, answering its events.
void pump(mpv_handle* player, int ms)
{
    // The events are fetched and thrown away; the caller only needs the player to have time to
    // work.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline)
        mpv().wait_event(player, std::chrono::duration<double>(deadline - Clock::now()).count());
}

QImage screenshot(mpv_handle* player)
{
    // "video" asks for the picture without subtitles or on-screen display.
    const char* args[] = {"screenshot-raw", "video", nullptr};
    mpv_node result;
    if (mpv().command_ret(player, args, &result) < 0)
        return {};
    QImage image;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        qint64 w = 0, h = 0, stride = 0;
        QByteArray format;
        const mpv_byte_array* data = nullptr;
        for (int i = 0; i < result.u.list->num; ++i) {
            const QByteArray key(result.u.list->keys[i]);
            const mpv_node& value = result.u.list->values[i];
            // The format is tested along with the key because the value is a union, and reading
            // the wrong member would give garbage.
            if (value.format == MPV_FORMAT_INT64 && key == "w")
                w = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && key == "h")
                h = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && key == "stride")
                stride = value.u.int64;
            else if (value.format == MPV_FORMAT_STRING && key == "format")
                format = value.u.string;
            else if (value.format == MPV_FORMAT_BYTE_ARRAY && key == "data")
                data = value.u.ba;
        }
        // Trust the buffer only when its size agrees with the frame it claims to hold.
        const bool sane = w > 0 && h > 0 && w <= 16384 && h <= 16384 && stride >= w * 4 && data && qint64(data->size) >= stride * h;
        // Both formats store blue, green, red and a fourth byte, which is how Format_RGB32 lies in
        // little-endian memory; the fourth byte is ignored. A 1280x720 frame with a stride of 5120
        // needs at least 3686400 bytes to get here.
        if (sane && (format == "bgr0" || format == "bgra")) {
            const QImage view(static_cast<const uchar*>(data->data), int(w), int(h), int(stride), QImage::Format_RGB32);
            // The view only borrows the library's buffer, which is released below, so the pixels
            // must be copied first.
            image = view.copy();
        }
    }
    mpv().free_node_contents(&result);
    return image;
}

QByteArray toJpeg(const QImage& frame, int maxWidth)
{
    // Shrinks but does not enlarge: with maxWidth 512, 1920x1080 becomes 512x288 and a 400 wide
    // frame stays as it is.
    const QImage scaled = maxWidth > 0 && frame.width() > maxWidth ? frame.scaledToWidth(maxWidth, Qt::SmoothTransformation) : frame;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "JPEG", 85))
        return {};
    return bytes;
}

} // namespace

QList<QPair<QByteArray, QByteArray>> MpvFrameGrabber::playerOptions()
{
    // "pause" holds the player at the start until grab lets it run, and "keep-open" stops a short
    // clip from being unloaded at its end before the screenshot. The square brackets keep the
    // commas of the protocol list inside one value.
    return {
        {"config", "no"},           {"load-scripts", "no"}, {"ytdl", "no"},
        {"terminal", "no"},         {"input-default-bindings", "no"}, {"osc", "no"},
        {"vo", "null"},             {"ao", "null"},         {"aid", "no"},
        {"audio", "no"},            {"pause", "yes"},       {"keep-open", "yes"},
        {"load-unsafe-playlists", "no"},
        // Nested sources (playlists, segment lists) may only reach the same kinds of places.
        {"demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls,crypto]"},
    };
}

bool MpvFrameGrabber::isAllowedSource(const QString& source)
{
    // A leading slash selects the file test, so relative names and "file:" addresses fall through
    // to the address test and are refused there.
    if (source.startsWith(QLatin1Char('/')))
        return QFileInfo(source).isFile();
    const QUrl url(source, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) && !url.host().isEmpty();
}

double MpvFrameGrabber::seekPosition(double duration)
{
    // Keeps the target inside the clip: 0.6 seconds gives 0.3, and 10 seconds gives 1.
    return duration <= 1 ? duration / 2 : 1;
}

// The locale belongs to the whole process, so this must run before worker threads use it, and
// after the Qt application object is made, which on Unix sets the locale from the environment.
void MpvFrameGrabber::initialize()
{
    // The library refuses to start unless numbers are read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
}

MpvFrameGrabber::Result MpvFrameGrabber::grab(const QString& source, const Headers& headers, int maxWidth, std::chrono::milliseconds durationWait)
{
    Result result;
    if (!isAllowedSource(source)) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to generate thumbnail";
        return result;
    }
    qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Starting generation for " + source;
    Player player = makePlayer(headers);
    if (!player) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to generate thumbnail";
        return result;
    }
    const QByteArray path = source.toUtf8();
    const char* load[] = {"loadfile", path.constData(), nullptr};
    // Success only means the command was accepted, as loading goes on in the background; a
    // duration above zero is the sign that the media opened.
    if (mpv().command(player.get(), load) >= 0) {
        qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Media opened, waiting for duration";
        result.duration = waitForDuration(player.get(), durationWait);
    }
    if (result.duration <= 0) {
        qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Failed to get video duration";
    } else {
        qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Duration received: " + QString::number(result.duration);
        result.position = seekPosition(result.duration);
        // QByteArray::number writes a point whatever the locale, so half a second is "0.500".
        const QByteArray at = QByteArray::number(result.position, 'f', 3);
        const char* seek[] = {"seek", at.constData(), "absolute", "exact", nullptr};
        mpv().command(player.get(), seek);
        qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Seeked to " + QString::number(result.position);
        // Playing for a moment lets frames after the seek be decoded, and the pause then gives the
        // picture time to settle. The still may therefore lie slightly later than result.position,
        // which is the seek target.
        int paused = 0;
        mpv().set_property(player.get(), "pause", MPV_FORMAT_FLAG, &paused);
        pump(player.get(), 150);
        paused = 1;
        mpv().set_property(player.get(), "pause", MPV_FORMAT_FLAG, &paused);
        pump(player.get(), 350);
        qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Frames should be ready, attempting screenshot";
        const QImage frame = screenshot(player.get());
        result.jpeg = frame.isNull() ? QByteArray() : toJpeg(frame, maxWidth);
        if (result.jpeg.isEmpty())
            qCWarning(lcUi).noquote() << "VIDEO_THUMBNAIL: Screenshot returned null";
        else
            qCInfo(lcUi).noquote() << QStringLiteral("VIDEO_THUMBNAIL: Screenshot captured successfully (%1 bytes)").arg(result.jpeg.size());
    }
    // Destroyed here rather than at the end of the scope, so the message below follows the real
    // shutdown.
    player.reset();
    qCInfo(lcUi).noquote() << "VIDEO_THUMBNAIL: Resources cleaned up";
    return result;
}

} // namespace pellum::ui
