// The media repository: streamed uploads with progress, and authenticated downloads.
#include "services/chat/api/MatrixApi.h"

#include "core/errors/Errors.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/models/MxcUri.h"
#include "services/supabase/HttpClient.h"

#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <exception>

namespace pellum::chat {

namespace {

//! \brief Hands one buffer to the request body in pieces of at most one upload chunk,
//! reporting the running count after each piece. The buffer is shared, never copied.
class ChunkedUploadDevice : public QIODevice
{
public:
    ChunkedUploadDevice(QByteArray bytes, MatrixApi::UploadProgress onProgress)
        : m_bytes(std::move(bytes)), m_onProgress(std::move(onProgress))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override
    {
        // The network stack rewinds to resend on a fresh connection; progress only grows.
        m_offset = 0;
        return QIODevice::reset();
    }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || pos > m_bytes.size())
            return false;
        m_offset = pos;
        return QIODevice::seek(pos);
    }
    qint64 bytesAvailable() const override { return (m_bytes.size() - m_offset) + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_offset >= m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A read never crosses the end of a chunk, so each chunk is reported once it has
        // gone into the body, however the network stack sizes its reads.
        const qint64 total = m_bytes.size();
        const qint64 chunkEnd = std::min(total, (m_offset / MatrixApi::kUploadChunk + 1) * MatrixApi::kUploadChunk);
        const qint64 n = std::min(maxSize, chunkEnd - m_offset);
        if (n <= 0)
            return m_offset >= total ? -1 : 0;
        std::copy_n(m_bytes.constData() + m_offset, n, data);
        m_offset += n;
        if (m_offset == chunkEnd && m_offset > m_reported) {
            m_reported = m_offset;
            if (m_onProgress)
                m_onProgress(double(m_reported) / double(total));
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    MatrixApi::UploadProgress m_onProgress;
    qint64 m_offset = 0;
    qint64 m_reported = 0;
};

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

Future<std::optional<QString>> runUpload(supabase::HttpClient* http, supabase::HttpRequest request)
{
    Future<supabase::HttpResponse> pending = http->send(std::move(request));
    const supabase::HttpResponse response = co_await pending;
    if (response.status == 0 || response.incomplete)
        throw RecoverableError(response.networkError.toStdString());
    if (response.status != 200)
        throw MatrixException::fromResponse(response.status, response.body);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatError("the upload reply is no JSON object");
    const auto uri = doc.object().value(QLatin1String("content_uri"));
    if (!uri.isString())
        co_return std::nullopt;
    co_return uri.toString();
}

} // namespace

Future<std::optional<QString>> MatrixApi::uploadMedia(QByteArray bytes, QString contentType, UploadProgress onProgress)
{
    try {
        supabase::HttpRequest request;
        request.method = "POST";
        request.url = m_base.resolved(QUrl(QStringLiteral("/_matrix/media/v3/upload")));
        for (const auto& [name, value] : headers())
            request.headers.emplace_back(name, value);
        request.headers.emplace_back("Content-Type", contentType.toUtf8());
        request.headers.emplace_back("Content-Length", QByteArray::number(bytes.size()));
        request.timeout = std::chrono::minutes(2);
        if (onProgress)
            onProgress(0.0);
        if (!bytes.isEmpty())
            request.bodyDevice = std::make_shared<ChunkedUploadDevice>(std::move(bytes), std::move(onProgress));
        Future<std::optional<QString>> uploaded = runUpload(m_http.get(), std::move(request));
        co_return co_await uploaded;
    } catch (const MatrixException&) {
        throw;
    } catch (...) {
        throw MatrixException(QStringLiteral("M_UPLOAD_FAILED"),
                              QStringLiteral("Failed to upload media: ") + QString::fromStdString(errorText(std::current_exception())),
                              500);
    }
}

MediaDownload MatrixApi::downloadMedia(const QString& contentUri) const
{
    QString problem;
    if (!contentUri.startsWith(QLatin1String("mxc://")))
        problem = QStringLiteral("Invalid MXC URL: ") + contentUri;
    else if (const auto uri = MxcUri::parse(contentUri))
        return MediaDownload::forHomeserver(m_base, m_token(), *uri);
    else
        problem = QStringLiteral("Invalid MXC URL format: ") + contentUri;
    throw MatrixException(QStringLiteral("M_DOWNLOAD_FAILED"), QStringLiteral("Failed to download media: ") + problem, 500);
}

Future<QByteArray> MatrixApi::fetchDownload(MediaDownload download)
{
    supabase::HttpRequest request;
    request.url = download.url;
    const bool ownServer = sameOrigin(download.url, m_base);
    for (const auto& [name, value] : download.headers)
        if (ownServer || name.compare("Authorization", Qt::CaseInsensitive) != 0)
            request.headers.emplace_back(name, value);
    request.timeout = std::chrono::minutes(2);
    Future<supabase::HttpResponse> pending = m_http->send(std::move(request));
    const supabase::HttpResponse response = co_await pending;
    if (response.status == 0 || response.incomplete)
        throw MatrixException(QStringLiteral("M_DOWNLOAD_FAILED"),
                              QStringLiteral("Failed to download media: ") + response.networkError, 500);
    if (response.status < 200 || response.status >= 300)
        throw MatrixException::fromResponse(response.status, response.body);
    co_return response.body;
}

} // namespace pellum::chat
