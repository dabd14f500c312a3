// The PDF family is not part of this build yet: every entry point answers "not supported"
// (NULL for strings) and touches nothing.

#include <cstdlib>

#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {

int32_t pdf_get_page_count(const char*, const char*) { return VM_NOT_SUPPORTED; }
int32_t pdf_has_images(const char*, const char*) { return VM_NOT_SUPPORTED; }
int32_t pdf_check_encryption(const char*, const char*) { return VM_NOT_SUPPORTED; }
char* pdf_get_metadata(const char*, const char*) { return nullptr; }
int32_t pdf_extract_images(const char*, const char*, const char*) { return VM_NOT_SUPPORTED; }
void free_pdf_string(char* text) { std::free(text); }
char* pdf_extract_text(const char*, const char*) { return nullptr; }
char* pdf_extract_page_text(const char*, int32_t, const char*, const char*) { return nullptr; }
char* pdf_extract_page_vectors(const char*, int32_t, const char*) { return nullptr; }
int32_t pdf_render_page_to_image(const char*, int32_t, const char*, const char*) { return VM_NOT_SUPPORTED; }
char* ocr_image(const char*) { return nullptr; }
char* pdf_ocr_page(const char*, int32_t, const char*) { return nullptr; }

}
