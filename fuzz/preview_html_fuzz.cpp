// The page reader must survive any bytes a web server sends.
#include "core/net/PreviewHtml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto meta = pellum::net::parsePreviewHtml(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if ((meta.title && meta.title->isNull()) || (meta.description && meta.description->isEmpty()))
        std::abort();
    return 0;
}
