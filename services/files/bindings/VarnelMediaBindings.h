#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace pellum::files {

//! \brief The media library `libvarnel_media.so`, opened once by absolute path, with each of
//! its 19 entry points looked up by name on its first call.
//!
//! The library is opened on the first call that needs it, under a lock, so any thread may
//! be first; an address once found is kept for every thread. A missing library or a
//! missing entry point fails only the call that needed it (RecoverableError), and the next
//! call tries again. Nothing is ever closed: workers may still be inside the library.
class VarnelMediaBindings
{
public:
    enum class Symbol {
        file_detect_format,
        image_compress,
        image_thumb,
        audio_compress,
        video_compress,
        audio_remux,
        pdf_get_page_count,
        recorder_start,
        recorder_stop,
        recorder_amplitude,
        recorder_duration,
        player_open,
        player_play,
        player_pause,
        player_stop,
        player_seek,
        player_position,
        player_duration,
        player_state,
    };
    static constexpr std::size_t kSymbolCount = 19;
    static constexpr const char* kFileName = "libvarnel_media.so";

    //! ArgumentError unless \a path is absolute: a relative path would be resolved against
    //! the working directory, where anybody may have put a library.
    explicit VarnelMediaBindings(std::string path);
    VarnelMediaBindings(const VarnelMediaBindings&) = delete;
    VarnelMediaBindings& operator=(const VarnelMediaBindings&) = delete;

    const std::string& path() const { return m_path; }

    //! The entry point as a function of type \a Fn.
    template<typename Fn>
    Fn entry(Symbol symbol) const
    {
        return reinterpret_cast<Fn>(address(symbol));
    }
    void* address(Symbol symbol) const;
    static const char* name(Symbol symbol);

    //! The program's own library directory (<program dir>/../lib/pellum); development
    //! builds first look in PELLUM_VARNEL_MEDIA_DIR and in the library's build folder.
    static std::string defaultPath();

private:
    void* open() const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::atomic<void*> m_library{nullptr};
    mutable std::array<std::atomic<void*>, kSymbolCount> m_addresses{};
};

} // namespace pellum::files
