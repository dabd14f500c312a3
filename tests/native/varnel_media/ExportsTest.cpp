// The shared library's dynamic symbol table holds exactly the entry points of the C
// interface, and each of them resolves by name as the program's bindings look them up.

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "native/varnel_media/VarnelMediaAbi.h"

namespace {

// Collects the names listed between "global:" and "local:" in the linker's export map. A map that
// cannot be opened gives an empty set, which then fails the comparisons with the real lists.
std::set<std::string> mapEntries()
{
    std::ifstream in(VM_TEST_EXPORTS_MAP);
    std::set<std::string> names;
    std::string line;
    bool global = false;
    // Matches a line holding one plain name and a semicolon. Wildcards and names on the same line
    // as "global:" are not picked up, so the map must keep one entry per line.
    const std::regex entry(R"(^\s*([A-Za-z_][A-Za-z0-9_]*);\s*$)");
    while (std::getline(in, line)) {
        if (line.find("global:") != std::string::npos)
            global = true;
        else if (line.find("local:") != std::string::npos)
            global = false;
        std::smatch m;
        if (global && std::regex_match(line, m, entry))
            names.insert(m[1]);
    }
    return names;
}

// Returns what the command prints to standard output. The exit status is dropped and a failed
// start gives an empty string, so callers have to judge the text.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Every entry point of the header, taken by address so a missing declaration fails to
// compile.
struct Entry
{
    // The name as the linker exports it, unmangled.
    const char* name;
    const void* address;
};
// Derives the string and the address from one token, so the two cannot disagree.
#define VM_ENTRY(fn) Entry{#fn, reinterpret_cast<const void*>(&fn)}
const Entry kHeaderEntries[] = {
    VM_ENTRY(file_detect_format), VM_ENTRY(image_compress), VM_ENTRY(image_thumb),
    VM_ENTRY(video_compress), VM_ENTRY(audio_compress), VM_ENTRY(audio_remux),
    VM_ENTRY(audio_meta), VM_ENTRY(ff_player_open), VM_ENTRY(ff_player_play),
    VM_ENTRY(ff_player_pause), VM_ENTRY(ff_player_stop), VM_ENTRY(ff_player_seek),
    VM_ENTRY(ff_player_position), VM_ENTRY(ff_player_duration), VM_ENTRY(ff_player_state),
    VM_ENTRY(media_io_open_capture), VM_ENTRY(media_io_open_playback),
    VM_ENTRY(media_io_start), VM_ENTRY(media_io_stop), VM_ENTRY(media_io_close),
    VM_ENTRY(media_io_sample_rate), VM_ENTRY(media_io_channels),
    VM_ENTRY(media_session_begin_record), VM_ENTRY(media_session_begin_playback),
    VM_ENTRY(media_session_end), VM_ENTRY(recorder_start), VM_ENTRY(recorder_pause),
    VM_ENTRY(recorder_resume), VM_ENTRY(recorder_stop), VM_ENTRY(recorder_amplitude),
    VM_ENTRY(recorder_duration), VM_ENTRY(player_open), VM_ENTRY(player_play),
    VM_ENTRY(player_pause), VM_ENTRY(player_stop), VM_ENTRY(player_seek),
    VM_ENTRY(player_position), VM_ENTRY(player_duration), VM_ENTRY(player_state),
    VM_ENTRY(pdf_get_page_count), VM_ENTRY(pdf_has_images), VM_ENTRY(pdf_check_encryption),
    VM_ENTRY(pdf_get_metadata), VM_ENTRY(pdf_extract_images), VM_ENTRY(free_pdf_string),
    VM_ENTRY(pdf_extract_text), VM_ENTRY(pdf_extract_page_text),
    VM_ENTRY(pdf_extract_page_vectors), VM_ENTRY(pdf_render_page_to_image),
    VM_ENTRY(ocr_image), VM_ENTRY(pdf_ocr_page),
};
#undef VM_ENTRY

// What the program's bindings resolve.
const char* const kBoundByProgram[] = {
    "file_detect_format", "image_compress", "image_thumb", "audio_compress", "video_compress",
    "audio_remux", "pdf_get_page_count", "recorder_start", "recorder_stop",
    "recorder_amplitude", "recorder_duration", "player_open", "player_play", "player_pause",
    "player_stop", "player_seek", "player_position", "player_duration", "player_state",
};

// The record is read by the program field by field.
static_assert(sizeof(FileFormatInfo) == 80);
// The format text has the 32 bytes from 4 up to imageContainer at 36, terminator included.
static_assert(offsetof(FileFormatInfo, documentFormat) == 4);
static_assert(offsetof(FileFormatInfo, imageContainer) == 36);
static_assert(offsetof(FileFormatInfo, audioCodec) == 52);
static_assert(offsetof(FileFormatInfo, bitrate) == 64);
// This field fills bytes 68 to 71, so that duration starts on a multiple of eight and its eight
// bytes end the record at 80.
static_assert(offsetof(FileFormatInfo, reserved) == 68);
static_assert(offsetof(FileFormatInfo, duration) == 72);

} // namespace

TEST(MediaExports, HeaderAndExportListNameTheSameEntryPoints)
{
    std::set<std::string> header;
    for (const Entry& e : kHeaderEntries)
        header.insert(e.name);
    EXPECT_EQ(header, mapEntries());
    // The comparison above still holds if an entry is dropped from both lists; the fixed count
    // does not. Adding an entry point means updating the list, the map and this number.
    EXPECT_EQ(header.size(), 51u);
}

TEST(MediaExports, DynamicTableHoldsExactlyTheExportList)
{
    const std::string out = run(std::string("nm -D --defined-only --format=posix '")
        + VM_TEST_LIBRARY_PATH + "'");
    // No output means that nm failed or found nothing, and the comparison would then mislead.
    ASSERT_FALSE(out.empty());
    std::set<std::string> defined;
    // The posix format starts each row with the name and a type letter, as in "audio_meta T 1a20
    // 64". Absolute symbols, type A, are left out.
    const std::regex line(R"(^(\S+) [TtWwDdBbRrVvi] )");
    std::string::size_type start = 0;
    while (start < out.size()) {
        auto end = out.find('\n', start);
        // A last row without a newline runs to the end of the text; start then passes the end and
        // the loop stops.
        if (end == std::string::npos)
            end = out.size();
        std::smatch m;
        const std::string row = out.substr(start, end - start);
        if (std::regex_search(row, m, line))
            defined.insert(m[1]);
        start = end + 1;
    }
    EXPECT_EQ(defined, mapEntries());
}

TEST(MediaExports, LibraryLoadsFromItsOwnFolderFirst)
{
    const std::string out = run(std::string("readelf -d '") + VM_TEST_LIBRARY_PATH + "'");
    // readelf prints the run path in brackets, so this matches only if $ORIGIN, the library's own
    // folder, is the complete path.
    EXPECT_NE(out.find("[$ORIGIN]"), std::string::npos) << out;
}

TEST(MediaExports, ProgramSymbolsResolveAndInternalsStayHidden)
{
    // RTLD_NOW binds every function at once, so an unresolved dependency fails here and not at a
    // later call. RTLD_LOCAL keeps the symbols out of other lookups.
    void* lib = dlopen(VM_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kBoundByProgram)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* hidden : {"open_audio_decoder", "setup_audio_encoder",
             "process_audio_packet", "flush_audio_encoder", "pdf_get_page_count_internal"})
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    using FreeFn = void (*)(char*);
    auto freeString = reinterpret_cast<FreeFn>(dlsym(lib, "free_pdf_string"));
    ASSERT_NE(freeString, nullptr);
    // Bindings may pass null, which must do nothing. The call has to come before dlclose, as the
    // pointer leads into the library.
    freeString(nullptr);
    dlclose(lib);
}

TEST(MediaExports, UnimplementedCallsAnswerFixedValues)
{
    // The test creates none of the named files: the answers are fixed and do not depend on them.
    EXPECT_EQ(pdf_render_page_to_image("a.pdf", 0, "a.png", nullptr), VM_NOT_SUPPORTED);
    EXPECT_EQ(ocr_image("a.png"), nullptr);
    EXPECT_EQ(pdf_ocr_page("a.pdf", 0, nullptr), nullptr);
}
