#ifndef VARNEL_MEDIA_ABI_H
#define VARNEL_MEDIA_ABI_H

/*
 * The C interface of libvarnel_media, shared by the library and the program's bindings.
 *
 * Conventions of every entry point:
 * - Strings passed in are NUL-terminated UTF-8, owned by the caller and read only during
 *   the call. Each entry point states how it treats NULL.
 * - Integers are 32-bit signed; times and positions are double seconds; levels are double
 *   decibels.
 * - int32_t results: 0 success, negative failure, -1 the common failure. The transcoding
 *   calls also pass FFmpeg's own negative error codes through. Counts and flags are
 *   non-negative with -1 for failure.
 * - Memory: the library never frees what the caller passes. Strings returned by the PDF
 *   family are released with free_pdf_string. FileFormatInfo and the audio_meta outputs
 *   are allocated and freed by the caller. A device audio handle lives from
 *   media_io_open_* to media_io_close.
 * - Messages are single lines on standard error beginning with the family's prefix:
 *   "FFMPEG: " (audio remuxing), "PLAYER: " (both players), "RECORDER: " (recorder),
 *   "MEDIA_IO: " (device audio). Video transcoding logs through FFmpeg's logger.
 * - No C++ exception ever leaves an entry point.
 * - The stateless families (detection, transcoding, metadata, PDF) may run on any number
 *   of threads at once. The recorder and the players are single process-wide instances.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VM_EXPORT __attribute__((visibility("default")))

/* ---- Result codes ----------------------------------------------------------------- */

#define VM_OK 0
#define VM_ERROR (-1)
/* file_detect_format */
#define VM_DETECT_CANNOT_OPEN (-2)
#define VM_DETECT_NOTHING_READ (-3)
/* the same value as FFmpeg's AVERROR(ENOMEM) */
#define VM_NO_MEMORY (-12)
/* An entry point this build does not implement answers this (or NULL for strings). */
#define VM_NOT_SUPPORTED (-99)
/* image_compress and image_thumb */
#define VM_IMAGE_NO_ENCODER (-101)
#define VM_IMAGE_NO_SCALER (-102)
#define VM_IMAGE_NO_PICTURE (-104)
#define VM_THUMB_NULL_PATH (-105)

/* ---- Format detection ------------------------------------------------------------- */

/* fileType */
#define VM_FILE_OTHER 0
#define VM_FILE_IMAGE 1
#define VM_FILE_VIDEO 2
#define VM_FILE_AUDIO 3
#define VM_FILE_DOCUMENT 4

/* imageContainer: 0 jpg, 1 png, 2 gif, 3 webp, 4 svg, 5 heic, 6 avif, 7 bmp; -1 none.
 * videoContainer: 0 mp4, 1 mov, 2 mkv, 3 webm, 4 mpegts, 5 avi, 6 threeGp, 7 wmv, 8 ogv; -1.
 * videoCodec: 0 h264, 1 hevc, 2 vp9, 3 av1, 4 mpeg4, 5 vp8, 6 mpeg2video, 7 other; -1.
 * audioContainer: 0 mp3, 1 mp4, 2 wav, 3 ogg, 4 flac, 5 aiff, 6 caf, 7 wma, 8 webm, 9 mka,
 *   10 amr, 11 threeGp, 12 mov; -1.
 * audioCodec: 0 none, 1 aac, 2 mp3, 3 pcm, 4 flac, 5 opus, 6 vorbis, 7 alac, 8 ac3, 9 eac3,
 *   10 wmav2, 11 amrNb, 12 amrWb, 13 adpcm, 14 other.
 * The numbers are positions in the program's enumerations and never change. */

/* Filled by file_detect_format; allocated by the caller. 80 bytes, native byte order,
 * natural alignment: a binary interface between two deliverables. */
typedef struct FileFormatInfo
{
    int32_t fileType;          /* 0 */
    char documentFormat[32];   /* 4: NUL-terminated, at most 31 characters, empty if none */
    int32_t imageContainer;    /* 36 */
    int32_t videoContainer;    /* 40 */
    int32_t videoCodec;        /* 44 */
    int32_t audioContainer;    /* 48 */
    int32_t audioCodec;        /* 52 */
    int32_t width;             /* 56: pixels, 0 unknown */
    int32_t height;            /* 60 */
    int32_t bitrate;           /* 64: bits per second, 0 unknown */
    int32_t reserved;          /* 68: always 0 */
    double duration;           /* 72: seconds, 0 unknown */
} FileFormatInfo;

#ifdef __cplusplus
static_assert(sizeof(FileFormatInfo) == 80, "FileFormatInfo is 80 bytes");
#else
_Static_assert(sizeof(FileFormatInfo) == 80, "FileFormatInfo is 80 bytes");
#endif

/* 0 when the file was read (recognised or not); -1 NULL argument (nothing written when
 * info is NULL); -2 cannot be opened; -3 nothing could be read. */
VM_EXPORT int32_t file_detect_format(const char* path, FileFormatInfo* info);

/* ---- Image transcoding ------------------------------------------------------------ */

/* Re-encodes the first picture of input into output (the encoder follows the output's
 * extension), fitted into the box without enlarging; a box side <= 0 means no scaling.
 * quality 0..100. 0; -1 NULL path; -12; -101; -102; -104; else FFmpeg's code. */
VM_EXPORT int32_t image_compress(const char* input, const char* output, int32_t quality,
    int32_t box_width, int32_t box_height);

/* Writes the frame at time_ms (the first frame for <= 0) as a picture at quality 85.
 * 0; -105 NULL path; -1 no suitable frame; -12; -101; -102; else FFmpeg's code. */
VM_EXPORT int32_t image_thumb(const char* input, const char* output, int32_t time_ms,
    int32_t box_width, int32_t box_height);

/* ---- Video transcoding ------------------------------------------------------------ */

#define VM_VIDEO_CODEC_H264 0
#define VM_VIDEO_CODEC_HEVC 1

/* Re-encodes the best video stream (and the best audio stream as AAC). codec 1 is HEVC,
 * any other value H.264. 0; -1 no encoder opened; -12; else FFmpeg's code. */
VM_EXPORT int32_t video_compress(const char* input, const char* output, int32_t target_bitrate,
    int32_t codec, int32_t box_width, int32_t box_height);

/* ---- Audio transcoding and metadata ----------------------------------------------- */

/* AAC at bitrate into the container the output's name implies. 0 when the output is
 * complete; negative on any failure (a partial output is deleted). */
VM_EXPORT int32_t audio_compress(const char* input, const char* output, int32_t bitrate);

/* Copies an Opus stream into the output's container, supplying an identification header
 * when the input has none. 0; -1 on any failure, with a message. */
VM_EXPORT int32_t audio_remux(const char* input, const char* output);

/* Duration in seconds and count peak levels 0..100. 0 when written; -1 otherwise. */
VM_EXPORT int32_t audio_meta(const char* path, double* seconds, uint8_t* peaks, int32_t count);

/* ---- Player states (both players) ------------------------------------------------- */

#define VM_PLAYER_IDLE 0
#define VM_PLAYER_PLAYING 1
#define VM_PLAYER_PAUSED 2 /* also: opened and ready */
#define VM_PLAYER_COMPLETED 3
#define VM_PLAYER_ERROR 4

/* ---- Decoding audio player (one process-wide instance) ---------------------------- */

VM_EXPORT int32_t ff_player_open(const char* path);
VM_EXPORT int32_t ff_player_play(void);
VM_EXPORT int32_t ff_player_pause(void);
VM_EXPORT int32_t ff_player_stop(void);
VM_EXPORT int32_t ff_player_seek(double seconds);
VM_EXPORT double ff_player_position(void);
VM_EXPORT double ff_player_duration(void);
VM_EXPORT int32_t ff_player_state(void);

/* ---- Device audio ----------------------------------------------------------------- */

/* Streams are 32-bit float, interleaved. Both callbacks run on the device's real-time
 * thread. Captured samples are valid only during the call. A render callback returns the
 * frames it wrote; the rest of the buffer is silenced. */
typedef void (*media_io_capture_cb)(void* user_data, const float* samples, int32_t frames);
typedef int32_t (*media_io_render_cb)(void* user_data, float* samples, int32_t frames);
typedef struct media_io_stream media_io_stream;

VM_EXPORT media_io_stream* media_io_open_capture(int32_t sample_rate, int32_t channels,
    media_io_capture_cb callback, void* user_data);
VM_EXPORT media_io_stream* media_io_open_playback(int32_t sample_rate, int32_t channels,
    media_io_render_cb callback, void* user_data);
/* 0; -1 for NULL or a device error. */
VM_EXPORT int32_t media_io_start(media_io_stream* stream);
/* Returns only after the last callback has finished. 0; -1 for NULL or a device error. */
VM_EXPORT int32_t media_io_stop(media_io_stream* stream);
/* Stops and frees the stream; NULL is ignored. */
VM_EXPORT void media_io_close(media_io_stream* stream);
/* The values passed to open; 0 for NULL. */
VM_EXPORT int32_t media_io_sample_rate(media_io_stream* stream);
VM_EXPORT int32_t media_io_channels(media_io_stream* stream);
/* Audio-session hooks: nothing to claim on this platform. */
VM_EXPORT void media_session_begin_record(void);
VM_EXPORT void media_session_begin_playback(void);
VM_EXPORT void media_session_end(void);

/* ---- Voice-note recorder (one process-wide instance) ------------------------------ */

/* Opus, 48 kHz, mono, 32 kbit/s into path (".caf" gives a CAF file). */
VM_EXPORT int32_t recorder_start(const char* path);
VM_EXPORT int32_t recorder_pause(void);
VM_EXPORT int32_t recorder_resume(void);
/* 0 when the file is complete; -1 when nothing records or a buffer was lost (the file is
 * then deleted). */
VM_EXPORT int32_t recorder_stop(void);
/* dBFS of the last captured buffer; -160.0 when there is no level. */
VM_EXPORT double recorder_amplitude(void);
/* Seconds written so far; 0.0 when idle. */
VM_EXPORT double recorder_duration(void);

/* ---- Voice-note player (one process-wide instance) -------------------------------- */

VM_EXPORT int32_t player_open(const char* path);
VM_EXPORT int32_t player_play(void);
VM_EXPORT int32_t player_pause(void);
VM_EXPORT int32_t player_stop(void);
VM_EXPORT int32_t player_seek(double seconds);
VM_EXPORT double player_position(void);
VM_EXPORT double player_duration(void);
VM_EXPORT int32_t player_state(void);

/* ---- PDF -------------------------------------------------------------------------- */

/* password may be NULL everywhere. Returned strings belong to the caller and are released
 * with free_pdf_string. */
VM_EXPORT int32_t pdf_get_page_count(const char* path, const char* password);
VM_EXPORT int32_t pdf_has_images(const char* path, const char* password);
/* 0 opens with that password; 1 a password is needed or wrong; -1 other failure. */
VM_EXPORT int32_t pdf_check_encryption(const char* path, const char* password);
VM_EXPORT char* pdf_get_metadata(const char* path, const char* password);
/* Number of images written into folder; -1 on failure. */
VM_EXPORT int32_t pdf_extract_images(const char* path, const char* folder, const char* password);
/* Accepts NULL. */
VM_EXPORT void free_pdf_string(char* text);
VM_EXPORT char* pdf_extract_text(const char* path, const char* password);
/* image_folder may be NULL (no images written). */
VM_EXPORT char* pdf_extract_page_text(const char* path, int32_t page_index,
    const char* image_folder, const char* password);
VM_EXPORT char* pdf_extract_page_vectors(const char* path, int32_t page_index,
    const char* password);
/* Not implemented: always -99, and NULL for the two OCR calls. */
VM_EXPORT int32_t pdf_render_page_to_image(const char* path, int32_t page_index,
    const char* output_path, const char* password);
VM_EXPORT char* ocr_image(const char* image_path);
VM_EXPORT char* pdf_ocr_page(const char* path, int32_t page_index, const char* password);

#ifdef __cplusplus
}
#endif

#endif
