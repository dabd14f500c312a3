/*
 * Serves flat-coloured PNG tiles from a local HTTP server on its own thread and keeps count of
 * what was asked for. Handlers run on the server's threads while the test reads counts or marks
 * tiles as failing, so both tables are reached under one mutex. They share the key form
 * source/z/x/y, built with the same name helper.
 */
#include "tests/core/ui/TileFixture.h"

#include <httplib.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <chrono>

namespace pellum::test {

namespace {

const char* name(TileFixture::Source source)
{
    return source == TileFixture::Source::Standard ? "standard" : "terrain";
}

} // namespace

TileFixture::TileFixture()
    : m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(R"(/(standard|terrain)/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
        const Source source = request.matches[1] == "standard" ? Source::Standard : Source::Terrain;
        const QString tile = QString::fromStdString(request.matches[2].str() + "/" + request.matches[3].str() + "/" + request.matches[4].str());
        {
            // The hit is counted before the failure check, so a tile answered with 404 still shows
            // up in hits and asked. The lock ends before the image is painted.
            std::lock_guard lock(m_mutex);
            ++m_hits[std::string(name(source)) + "/" + tile.toStdString()];
            if (m_failing.contains(QString::fromLatin1(name(source)) + QLatin1Char('/') + tile)) {
                response.status = 404;
                return;
            }
        }
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(colourOf(source, std::stoi(request.matches[2]), std::stoi(request.matches[3]), std::stoi(request.matches[4])));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        response.set_content(bytes.toStdString(), "image/png");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Returning only once the server runs means a test can request a tile straight away.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TileFixture::~TileFixture()
{
    // stop makes listen_after_bind return; a join before it would wait forever.
    m_server->stop();
    m_thread.join();
}

QString TileFixture::urlTemplate(Source source) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/{z}/{x}/{y}.png").arg(m_port).arg(QLatin1String(name(source)));
}

QColor TileFixture::colourOf(Source source, int z, int x, int y)
{
    // Tile 3/2/1 of the standard source is (50, 114, 113). Both factors are odd, so 256
    // neighbouring columns or rows get different colours before they repeat. Terrain has a fixed
    // red, so its zoom levels look alike.
    return QColor(source == Source::Standard ? 20 + z * 10 : 230, (40 + x * 37) % 256, (60 + y * 53) % 256);
}

void TileFixture::fail(Source source, const QString& tile)
{
    std::lock_guard lock(m_mutex);
    m_failing.insert(QString::fromLatin1(name(source)) + QLatin1Char('/') + tile);
}

int TileFixture::hits(Source source, const QString& tile) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hits.find(std::string(name(source)) + "/" + tile.toStdString());
    return it == m_hits.end() ? 0 : it->second;
}

QSet<QString> TileFixture::asked(Source source) const
{
    std::lock_guard lock(m_mutex);
    QSet<QString> tiles;
    const std::string prefix = std::string(name(source)) + "/";
    for (const auto& [path, count] : m_hits) {
        if (path.rfind(prefix, 0) == 0)
            tiles.insert(QString::fromStdString(path.substr(prefix.size())));
    }
    return tiles;
}

int TileFixture::totalHits() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, count] : m_hits)
        total += count;
    return total;
}

} // namespace pellum::test
