// Media: upload, download and thumbnails on the authenticated v1 paths and the older
// v3 ones (both need the access token), and the upload limit.
#include "testing/homeserver/HomeserverServer.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

namespace {

// Accepts 1 to 255 characters out of letters, digits, "_" and "-". Explicit ranges are compared,
// so the locale plays no part, and an id with a dot, slash or percent sign fails before download
// looks it up.
bool isMediaId(const std::string& id)
{
    if (id.empty() || id.size() > 255)
        return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

//! A file name fit for a Content-Disposition header: no quotes, separators or controls.
std::string safeFileName(const std::string& name)
{
    std::string out;
    // Bytes are read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and fail the 0x20 test. As written they stay, and a"b/c.png becomes abc.png.
    for (unsigned char c : name)
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/' && c != 0x7f)
            out += static_cast<char>(c);
    return out.substr(0, 200);
}

//! Types a browser may show in place; everything else is offered as a download.
bool isInlineType(const std::string& type)
{
    // A prefix match lets "text/plain; charset=utf-8" through, and "video/" covers each subtype.
    // Images are listed one by one, so image/svg+xml, which can carry script, is offered as a
    // download.
    for (const char* prefix : {"image/jpeg", "image/png", "image/gif", "image/webp", "video/", "audio/", "text/plain"})
        if (type.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

void addMediaRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    const std::int64_t limit = routes.options().maxUploadBytes;

    auto upload = [&hs, limit](const httplib::Request& req, httplib::Response& res, const Session& s) {
        if (static_cast<std::int64_t>(req.body.size()) > limit)
            throw MatrixError(413, "M_TOO_LARGE", "Cannot upload files larger than " + std::to_string(limit) + " bytes");
        std::string contentType = req.get_header_value("Content-Type");
        // The fallback type is not an inline one, so such an upload comes back as an attachment.
        if (contentType.empty() || contentType.size() > 255)
            contentType = "application/octet-stream";
        const std::string filename = safeFileName(req.get_param_value("filename"));
        // The first character of the made id is dropped. The rest must satisfy isMediaId, or
        // download would refuse the address handed out here.
        const std::string mediaId = ids::make('m').substr(1);
        hs.locked([&](Homeserver::Parts& p) { p.store.putMedia(mediaId, s.userId, contentType, filename, req.body); });
        sendJson(res, {{"content_uri", "mxc://" + hs.serverName() + "/" + mediaId}});
    };
    routes.post("/_matrix/media/(?:v3|r0)/upload", upload);

    auto download = [&hs](const httplib::Request& req, httplib::Response& res, const Session&) {
        const std::string server = req.matches[1].str();
        const std::string mediaId = req.matches[2].str();
        if (!ids::isServerName(server) || !isMediaId(mediaId))
            invalidParam("Bad media address");
        // Nothing is fetched from other servers: a well-formed address elsewhere is simply not
        // found.
        if (server != hs.serverName())
            notFound("Not found");
        const auto media = hs.locked([&](Homeserver::Parts& p) { return p.store.media(mediaId); });
        if (!media)
            notFound("Not found");
        // matches[0] is the whole path, so only the route with a trailing name has a fourth entry.
        // That name wins over the stored one unless cleaning leaves it empty.
        const std::string asked = req.matches.size() > 3 ? safeFileName(req.matches[3].str()) : std::string();
        const std::string name = asked.empty() ? media->filename : asked;
        std::string disposition = isInlineType(media->contentType) ? "inline" : "attachment";
        if (!name.empty())
            disposition += "; filename=\"" + name + "\"";
        res.set_header("Content-Disposition", disposition);
        // Holds the browser to the declared type, the one the inline decision was based on.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Content-Security-Policy", "sandbox; default-src 'none'; script-src 'none'; plugin-types application/pdf; "
                                                  "style-src 'unsafe-inline'; media-src 'self'; object-src 'self';");
        // The server library cuts the body to an asked range; the status must say so.
        res.status = req.ranges.empty() ? 200 : 206;
        res.set_content(media->bytes, media->contentType);
    };
    // Thumbnails are served as the original: the stand-in scales nothing.
    for (const std::string& prefix : {std::string("/_matrix/client/v1/media"), std::string("/_matrix/media/(?:v3|r0)")}) {
        // The version group in the prefix is non-capturing, so server and media id stay groups 1
        // and 2 under both prefixes.
        routes.get(prefix + "/download/" + kSegment + "/" + kSegment, download);
        routes.get(prefix + "/download/" + kSegment + "/" + kSegment + "/" + kSegment, download);
        routes.get(prefix + "/thumbnail/" + kSegment + "/" + kSegment, download);
        routes.get(prefix + "/config", [limit](const httplib::Request&, httplib::Response& res, const Session&) {
            sendJson(res, {{"m.upload.size", limit}});
        });
    }
}

} // namespace pellum::homeserver
