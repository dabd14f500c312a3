// The PDF entry points of the library's C interface: each forwards its arguments unchanged
// to the function of the same name ending in _internal.

#include "native/varnel_media/Guard.h"
#include "native/varnel_media/VarnelMediaAbi.h"
#include "native/varnel_media/pdf/PdfInternal.h"

#include <cstdlib>

using varnel_media::guarded;

extern "C" {

int32_t pdf_get_page_count(const char* path, const char* password)
{
    // The lambda captures path and password by reference, so it must not outlive this call.
    return guarded<int32_t>(VM_ERROR, [&] { return pdf_get_page_count_internal(path, password); });
}

int32_t pdf_has_images(const char* path, const char* password)
{
    return guarded<int32_t>(VM_ERROR, [&] { return pdf_has_images_internal(path, password); });
}

int32_t pdf_check_encryption(const char* path, const char* password)
{
    return guarded<int32_t>(VM_ERROR, [&] { return pdf_check_encryption_internal(path, password); });
}

char* pdf_get_metadata(const char* path, const char* password)
{
    // The result is a pointer, so null takes the place that VM_ERROR has in the integer entry
    // points.
    return guarded<char*>(nullptr, [&] { return pdf_get_metadata_internal(path, password); });
}

// The folder comes before the password here and in the internal function. Both are plain C
// strings, so the compiler would not notice a swap.
int32_t pdf_extract_images(const char* path, const char* folder, const char* password)
{
    return guarded<int32_t>(VM_ERROR, [&] { return pdf_extract_images_internal(path, folder, password); });
}

void free_pdf_string(char* text)
{
    // Must stay std::free, since result strings come from the C allocator. Null is accepted and
    // does nothing.
    std::free(text);
}

char* pdf_extract_text(const char* path, const char* password)
{
    // The whole document never writes images.
    return guarded<char*>(nullptr, [&] { return pdf_extract_text_internal(path, nullptr, password); });
}

char* pdf_extract_page_text(const char* path, int32_t page_index, const char* image_folder, const char* password)
{
    // The page index is passed on unchecked, and unlike in pdf_extract_text the caller's image
    // folder goes through.
    return guarded<char*>(nullptr,
                          [&] { return pdf_extract_page_text_internal(path, page_index, image_folder, password); });
}

char* pdf_extract_page_vectors(const char* path, int32_t page_index, const char* password)
{
    return guarded<char*>(nullptr, [&] { return pdf_extract_page_vectors_internal(path, page_index, password); });
}

int32_t pdf_render_page_to_image(const char*, int32_t, const char*, const char*)
{
    // A fixed answer; the parameters are unnamed because none is read.
    return VM_NOT_SUPPORTED;
}

char* ocr_image(const char*)
{
    // A string result has no room for a status code, so null stands for "not supported" here and
    // in pdf_ocr_page.
    return nullptr;
}

char* pdf_ocr_page(const char*, int32_t, const char*)
{
    return nullptr;
}

} // extern "C"
