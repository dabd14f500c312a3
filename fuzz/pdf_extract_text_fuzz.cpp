// Whole documents through qpdf and our interpreter: text of every page, and the first
// page's vectors. The bytes go through a file because the entry points take paths.
#include "native/varnel_media/VarnelMediaAbi.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/pdf_extract_text_fuzz." + std::to_string(getpid()) + ".pdf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    free_pdf_string(pdf_extract_text(path.c_str(), nullptr));
    free_pdf_string(pdf_extract_page_vectors(path.c_str(), 0, nullptr));
    return 0;
}
