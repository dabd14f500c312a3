// A stand-in for libvarnel_media with the same entry points: answers are scripted by the
// tests, every call is logged, and the compress calls write a copy of their input so that
// the output can be detected again. Built once whole and once without player_state.
#include "tests/services/files/fake/FakeVarnelMedia.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Everything the fake remembers, guarded by the one mutex because controllers may call from worker
// threads. Detections are keyed by path and results by function name; calls is one text with a
// line per call.
struct State
{
    std::mutex mutex;
    std::map<std::string, std::pair<int32_t, FileFormatInfo>> detections;
    std::map<std::string, std::pair<int32_t, double>> results;
    std::string calls;
};

// Built on first use and shared by all entry points, so scripts and logged calls carry over from
// one test to the next until fake_media_reset.
State& state()
{
    static State s;
    return s;
}

// Building a std::string from a null pointer is undefined, so null is logged as a word instead.
std::string text(const char* value)
{
    return value ? std::string(value) : std::string("(null)");
}

// Writes one line such as "audio_remux(in,out)", or "recorder_stop()" without arguments; the
// separator starts empty and becomes a comma after the first argument. The line is finished before
// the lock is taken and appended in one go, so calls from several threads do not mix within a
// line.
template<typename... Args>
void log(const char* symbol, const Args&... args)
{
    std::ostringstream line;
    line << symbol << '(';
    [[maybe_unused]] const char* separator = "";
    ((line << separator << args, separator = ","), ...);
    line << ")\n";
    std::lock_guard lock(state().mutex);
    state().calls += line.str();
}

// The scripted answer, which stays in place for later calls too. A function without a script
// answers code 0 and value 0.0.
std::pair<int32_t, double> result(const char* symbol)
{
    std::lock_guard lock(state().mutex);
    const auto it = state().results.find(symbol);
    return it == state().results.end() ? std::pair<int32_t, double>{0, 0.0} : it->second;
}

uint32_t bigEndian(const unsigned char* p)
{
    // The bytes 00 00 02 80 give 640. Each byte is widened to uint32_t first, since shifting a
    // promoted int by 24 could overflow for values from 0x80 up.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void setName(FileFormatInfo* info, const char* name)
{
    // Copies at most one byte less than the field holds and relies on the caller having zeroed the
    // struct, so the last byte stays the terminator.
    std::strncpy(info->documentFormat, name, sizeof info->documentFormat - 1);
}

//! Without a script, the few kinds the tests put on disk are told apart by their first
//! bytes, as the real library would.
int32_t sniff(const char* path, FileFormatInfo* info)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return VM_DETECT_CANNOT_OPEN;
    unsigned char head[32] = {};
    // A file shorter than 32 bytes makes this read fail, yet the bytes it had are in head. The
    // checks below therefore go by gcount and not by the state of the stream.
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = in.gcount();
    // 24 bytes are needed because the width stands at bytes 16 to 19 and the height at 20 to 23. A
    // JPEG is recognised by three bytes and gets no size.
    if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        info->fileType = VM_FILE_IMAGE;
        info->imageContainer = 1;
        info->width = int32_t(bigEndian(head + 16));
        info->height = int32_t(bigEndian(head + 20));
    } else if (got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) {
        info->fileType = VM_FILE_IMAGE;
        info->imageContainer = 0;
    } else if (got >= 5 && std::memcmp(head, "%PDF-", 5) == 0) {
        info->fileType = VM_FILE_DOCUMENT;
        setName(info, "pdf");
    } else if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        setName(info, "zip");
    }
    // An unknown kind is no error: the call succeeds and the struct keeps the defaults set by
    // file_detect_format.
    return VM_OK;
}

int32_t copyFile(const char* input, const char* output)
{
    if (!input || !output)
        return VM_ERROR;
    // The input is opened first: a call on a missing input must not leave an empty
    // output behind.
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return VM_ERROR;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out)
        return VM_ERROR;
    // An empty input gives an empty output and still VM_OK.
    out << in.rdbuf();
    return VM_OK;
}

//! The scripted code of \a symbol; without one, a copy of \a input to \a output.
int32_t scriptedOrCopy(const char* symbol, const char* input, const char* output)
{
    {
        // The lock covers only the lookup and the scripted output; it is released at the end of
        // this block, so a real copy does not hold up other calls.
        std::lock_guard lock(state().mutex);
        const auto it = state().results.find(symbol);
        // Any script replaces the copy. With code 0 and value 0 the call reports success but
        // writes nothing, which lets a test play a compressor that leaves no output.
        if (it != state().results.end()) {
            // A value above 0 writes an output of that many bytes before answering.
            if (it->second.second > 0 && output) {
                std::FILE* out = std::fopen(output, "wb");
                if (out) {
                    // A value of 2048 writes 2048 bytes, whatever the code is, so a failing call
                    // can leave an output behind as well.
                    const std::string bytes(static_cast<std::size_t>(it->second.second), 'x');
                    std::fwrite(bytes.data(), 1, bytes.size(), out);
                    std::fclose(out);
                }
            }
            return it->second.first;
        }
    }
    return copyFile(input, output);
}

} // namespace

extern "C" {

VM_EXPORT void fake_media_script_detect(const char* path, int32_t code, const FileFormatInfo* info)
{
    // Kept as a copy, so the caller's struct need not live on. A null info is stored as all zeros,
    // which means containers of 0 and not the -1 that an unscripted detection starts from.
    FileFormatInfo copy{};
    if (info)
        copy = *info;
    std::lock_guard lock(state().mutex);
    state().detections[path] = {code, copy};
}

// What the value means depends on the function: the number returned by the calls that answer a
// double, or the output size for the compress calls. Calls that answer only a code ignore it. A
// new script replaces the old one.
VM_EXPORT void fake_media_script_result(const char* symbol, int32_t code, double value)
{
    std::lock_guard lock(state().mutex);
    state().results[symbol] = {code, value};
}

VM_EXPORT int32_t fake_media_take_calls(char* buffer, int32_t size)
{
    std::lock_guard lock(state().mutex);
    const std::string calls = std::move(state().calls);
    // A moved-from string has unspecified content, so it is cleared explicitly to start the next
    // log empty.
    state().calls.clear();
    if (buffer && size > 0) {
        // Leaves room for the terminator: a log of 40 bytes and a buffer of 16 copy 15. The return
        // value is still 40, which tells the caller that the text was cut; the rest is gone, as
        // the log has already been emptied.
        const std::size_t n = std::min<std::size_t>(calls.size(), std::size_t(size) - 1);
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = '\0';
    }
    return int32_t(calls.size());
}

VM_EXPORT void fake_media_reset(void)
{
    std::lock_guard lock(state().mutex);
    state().detections.clear();
    state().results.clear();
    state().calls.clear();
}

VM_EXPORT int32_t file_detect_format(const char* path, FileFormatInfo* info)
{
    // Logged before the null check, so refused calls show up in the log as well.
    log("file_detect_format", text(path));
    if (!path || !info)
        return VM_ERROR;
    std::memset(info, 0, sizeof *info);
    // Zero cannot mean "none" here, because sniff uses container 0 for a JPEG; hence -1.
    info->imageContainer = info->videoContainer = info->videoCodec = info->audioContainer = -1;
    {
        std::lock_guard lock(state().mutex);
        // A script wins over the file's content, and the file need not exist. The path must match
        // the scripted text exactly.
        const auto it = state().detections.find(path);
        if (it != state().detections.end()) {
            *info = it->second.second;
            return it->second.first;
        }
    }
    return sniff(path, info);
}

VM_EXPORT int32_t image_compress(const char* input, const char* output, int32_t quality, int32_t w, int32_t h)
{
    // Quality and size have no effect on the output; a test checks them through the logged line.
    log("image_compress", text(input), text(output), quality, w, h);
    return scriptedOrCopy("image_compress", input, output);
}

VM_EXPORT int32_t image_thumb(const char* input, const char* output, int32_t atMs, int32_t w, int32_t h)
{
    log("image_thumb", text(input), text(output), atMs, w, h);
    return scriptedOrCopy("image_thumb", input, output);
}

VM_EXPORT int32_t video_compress(const char* input, const char* output, int32_t bitrate, int32_t codec, int32_t w,
                                 int32_t h)
{
    log("video_compress", text(input), text(output), bitrate, codec, w, h);
    return scriptedOrCopy("video_compress", input, output);
}

VM_EXPORT int32_t audio_compress(const char* input, const char* output, int32_t bitrate)
{
    log("audio_compress", text(input), text(output), bitrate);
    return scriptedOrCopy("audio_compress", input, output);
}

VM_EXPORT int32_t audio_remux(const char* input, const char* output)
{
    log("audio_remux", text(input), text(output));
    return scriptedOrCopy("audio_remux", input, output);
}

VM_EXPORT int32_t pdf_get_page_count(const char* path, const char* password)
{
    log("pdf_get_page_count", text(path), text(password));
    return result("pdf_get_page_count").first;
}

// Defines a call without arguments that answers its scripted code. Using #name for both the log
// and the lookup keeps them in step with the exported name.
#define FAKE_INT_CALL(name)                                                                                            \
    VM_EXPORT int32_t name(void)                                                                                       \
    {                                                                                                                  \
        log(#name);                                                                                                    \
        return result(#name).first;                                                                                    \
    }
// The same for calls that answer a number: only the scripted value is returned, so a scripted code
// has no effect here.
#define FAKE_REAL_CALL(name)                                                                                           \
    VM_EXPORT double name(void)                                                                                        \
    {                                                                                                                  \
        log(#name);                                                                                                    \
        return result(#name).second;                                                                                   \
    }

VM_EXPORT int32_t recorder_start(const char* path)
{
    // Only logs the path and creates no file, so a test that stops a recording has to write one
    // itself.
    log("recorder_start", text(path));
    return result("recorder_start").first;
}
FAKE_INT_CALL(recorder_stop)
FAKE_REAL_CALL(recorder_amplitude)
FAKE_REAL_CALL(recorder_duration)

VM_EXPORT int32_t player_open(const char* path)
{
    log("player_open", text(path));
    return result("player_open").first;
}
// These calls do not influence each other: after player_play, player_state still answers what was
// scripted, or 0, so a test must script each change of state.
FAKE_INT_CALL(player_play)
FAKE_INT_CALL(player_pause)
FAKE_INT_CALL(player_stop)

VM_EXPORT int32_t player_seek(double seconds)
{
    // The stream prints the seconds in its default format, so 3.0 is logged as "player_seek(3)".
    log("player_seek", seconds);
    return result("player_seek").first;
}
FAKE_REAL_CALL(player_position)
FAKE_REAL_CALL(player_duration)
#ifndef FAKE_MEDIA_WITHOUT_PLAYER_STATE
FAKE_INT_CALL(player_state)
#endif
}
