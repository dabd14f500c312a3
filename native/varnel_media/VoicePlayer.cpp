// The voice-note player the program binds. This platform has no system player of its own,
// so every file, whatever its extension, plays through the decoding player.

#include <atomic>
#include <mutex>

#include "native/varnel_media/Guard.h"
#include "native/varnel_media/Log.h"
#include "native/varnel_media/VarnelMediaAbi.h"

namespace varnel_media {
namespace {

// The program opens from a worker and polls from its main thread: one lock serialises the
// calls. The decoding player keeps its own lock for its own record.
std::mutex gVoiceControl;
std::atomic<bool> gDecoding{false};
std::atomic<int32_t> gState{VM_PLAYER_IDLE};

int openFile(const char* path)
{
    if (gDecoding.exchange(false))
        ff_player_stop();
    media_session_begin_playback();
    if (ff_player_open(path) == VM_OK) {
        gDecoding = true;
        gState = VM_PLAYER_PAUSED;
        return VM_OK;
    }
    logLine("PLAYER: No backend could open: %s", path ? path : "(null)");
    media_session_end();
    gState = VM_PLAYER_ERROR;
    return VM_ERROR;
}

template <typename Body>
int32_t whenOpen(Body body)
{
    return guardedCode([&] {
        std::lock_guard lock(gVoiceControl);
        return gDecoding ? body() : VM_ERROR;
    });
}

} // namespace
} // namespace varnel_media

using varnel_media::gDecoding;
using varnel_media::whenOpen;

extern "C" {

int32_t player_open(const char* path)
{
    return varnel_media::guardedCode([&] {
        std::lock_guard lock(varnel_media::gVoiceControl);
        return varnel_media::openFile(path);
    });
}

int32_t player_play(void) { return whenOpen([] { return ff_player_play(); }); }

int32_t player_pause(void) { return whenOpen([] { return ff_player_pause(); }); }

int32_t player_stop(void)
{
    return whenOpen([] {
        const int32_t result = ff_player_stop();
        gDecoding = false;
        varnel_media::gState = VM_PLAYER_IDLE;
        media_session_end();
        return result;
    });
}

int32_t player_seek(double seconds)
{
    return whenOpen([&] { return ff_player_seek(seconds > 0.0 ? seconds : 0.0); });
}

double player_position(void) { return gDecoding ? ff_player_position() : 0.0; }

double player_duration(void) { return gDecoding ? ff_player_duration() : 0.0; }

int32_t player_state(void) { return gDecoding ? ff_player_state() : varnel_media::gState.load(); }

}
