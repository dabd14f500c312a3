#pragma once

// The library's own messages: one line on standard error, beginning with the family's
// prefix ("FFMPEG: ", "PLAYER: ", "RECORDER: ", "MEDIA_IO: "). One write per line keeps
// lines whole when threads log at once.

#include <cstdarg>
#include <cstdio>

namespace varnel_media {

__attribute__((format(printf, 1, 2))) inline void logLine(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}

} // namespace varnel_media
