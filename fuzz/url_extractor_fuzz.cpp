// Links found in any text must lie inside it, in order and without overlaps.
#include "core/net/UrlUtils.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto matches = pellum::net::UrlUtils::extractUrls(text);
    qsizetype mark = 0;
    for (const auto& m : matches) {
        if (m.start < mark || m.end < m.start || m.end > text.size() || m.raw != text.mid(m.start, m.raw.size()))
            std::abort();
        mark = m.end;
    }
    (void)pellum::net::UrlUtils::sanitizeForDisplay(text);
    (void)pellum::net::UrlUtils::getDomain(text);
    (void)pellum::net::UrlUtils::isPrivateHost(text);
    return 0;
}
