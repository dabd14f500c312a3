// file_detect_format on arbitrary bytes: the signature checks, the ZIP and compound-file
// walks and FFmpeg's probe read files received from chats.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/detect_format_fuzz." + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FileFormatInfo info;
    file_detect_format(path.c_str(), &info);
    if (info.documentFormat[31] != '\0')
        __builtin_trap();
    return 0;
}
