#pragma once
// The functions behind the PDF entry points of varnel_media, which forward to them
// unchanged. Strings returned are allocated with the C allocator and released with
// free_pdf_string. None of them throws.

#ifdef __cplusplus
extern "C" {
#endif

int pdf_get_page_count_internal(const char* path, const char* password);
int pdf_check_encryption_internal(const char* path, const char* password);
char* pdf_get_metadata_internal(const char* path, const char* password);
int pdf_has_images_internal(const char* path, const char* password);
int pdf_extract_images_internal(const char* path, const char* output_folder, const char* password);
char* pdf_extract_text_internal(const char* path, const char* image_folder, const char* password);
char* pdf_extract_page_text_internal(const char* path, int page_index, const char* image_folder,
                                     const char* password);
char* pdf_extract_page_vectors_internal(const char* path, int page_index, const char* password);

#ifdef __cplusplus
}
#endif
