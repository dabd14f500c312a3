// Families this build does not implement yet. Each answers "not supported" (-99; 0.0 or
// -160.0 for the readings, NULL for handles) and touches nothing.

#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {

// Gives the detection, transcoding, player, device audio and recorder entry points bodies that
// return a constant or do nothing. The parameters are unnamed because none is read, so a null path
// or handle gets the same answer as a real one. Nothing is remembered between calls, so their
// order and thread make no difference, and caller-allocated outputs such as FileFormatInfo keep
// whatever they held before.
int32_t file_detect_format(const char*, FileFormatInfo*) { return VM_NOT_SUPPORTED; }

int32_t image_compress(const char*, const char*, int32_t, int32_t, int32_t) { return VM_NOT_SUPPORTED; }
int32_t image_thumb(const char*, const char*, int32_t, int32_t, int32_t) { return VM_NOT_SUPPORTED; }

int32_t video_compress(const char*, const char*, int32_t, int32_t, int32_t, int32_t) { return VM_NOT_SUPPORTED; }

int32_t audio_compress(const char*, const char*, int32_t) { return VM_NOT_SUPPORTED; }
int32_t audio_remux(const char*, const char*) { return VM_NOT_SUPPORTED; }
int32_t audio_meta(const char*, double*, uint8_t*, int32_t) { return VM_NOT_SUPPORTED; }

int32_t ff_player_open(const char*) { return VM_NOT_SUPPORTED; }
int32_t ff_player_play(void) { return VM_NOT_SUPPORTED; }
int32_t ff_player_pause(void) { return VM_NOT_SUPPORTED; }
int32_t ff_player_stop(void) { return VM_NOT_SUPPORTED; }
int32_t ff_player_seek(double) { return VM_NOT_SUPPORTED; }
double ff_player_position(void) { return 0.0; }
double ff_player_duration(void) { return 0.0; }
// Idle matches the refused open: a caller that polls sees nothing loaded, not a playback error.
int32_t ff_player_state(void) { return VM_PLAYER_IDLE; }

// The pointer result has no room for -99, so callers must test for null.
media_io_stream* media_io_open_capture(int32_t, int32_t, media_io_capture_cb, void*) { return nullptr; }
media_io_stream* media_io_open_playback(int32_t, int32_t, media_io_render_cb, void*) { return nullptr; }
int32_t media_io_start(media_io_stream*) { return VM_NOT_SUPPORTED; }
int32_t media_io_stop(media_io_stream*) { return VM_NOT_SUPPORTED; }
// The open calls above hand out no stream, so there is nothing to stop or free.
void media_io_close(media_io_stream*) {}
int32_t media_io_sample_rate(media_io_stream*) { return 0; }
int32_t media_io_channels(media_io_stream*) { return 0; }
void media_session_begin_record(void) {}
void media_session_begin_playback(void) {}
void media_session_end(void) {}

int32_t recorder_start(const char*) { return VM_NOT_SUPPORTED; }
int32_t recorder_pause(void) { return VM_NOT_SUPPORTED; }
int32_t recorder_resume(void) { return VM_NOT_SUPPORTED; }
int32_t recorder_stop(void) { return VM_NOT_SUPPORTED; }
// 0.0 would mean full scale in dBFS, the loudest reading, so silence needs the floor value.
double recorder_amplitude(void) { return -160.0; }
double recorder_duration(void) { return 0.0; }

int32_t player_open(const char*) { return VM_NOT_SUPPORTED; }
int32_t player_play(void) { return VM_NOT_SUPPORTED; }
int32_t player_pause(void) { return VM_NOT_SUPPORTED; }
int32_t player_stop(void) { return VM_NOT_SUPPORTED; }
int32_t player_seek(double) { return VM_NOT_SUPPORTED; }
double player_position(void) { return 0.0; }
double player_duration(void) { return 0.0; }
int32_t player_state(void) { return VM_PLAYER_IDLE; }

}
