// Any reply bytes either decode to a value whose encoding is stable, or fail cleanly.
#include "corelink/host/HostChannelCodec.h"
#include "core/errors/Errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using pellum::corelink::host::HostChannelCodec;
    try {
        const auto value = HostChannelCodec::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        // Compared as bytes: a NaN never equals itself as a value.
        const QByteArray once = HostChannelCodec::encode(value);
        if (HostChannelCodec::encode(HostChannelCodec::decode(once)) != once)
            std::abort();
    } catch (const pellum::FormatError&) {
    }
    return 0;
}
