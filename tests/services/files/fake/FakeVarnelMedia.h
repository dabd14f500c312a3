#pragma once

//! \file
//! The control surface of the fake media library built for the binding tests: scripted
//! answers per path and a log of every call with its arguments. Never shipped.

#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {

//! From now on file_detect_format(path) answers \a code and copies \a info (when not null).
VM_EXPORT void fake_media_script_detect(const char* path, int32_t code, const FileFormatInfo* info);
//! Every later call of \a symbol answers \a code (the integer calls) or \a value (the
//! calls answering a double).
VM_EXPORT void fake_media_script_result(const char* symbol, int32_t code, double value);
//! Writes the calls made since the last take, one a line ("image_compress(a,b,85,1024,1024)"),
//! into \a buffer; answers the length the whole text needs.
VM_EXPORT int32_t fake_media_take_calls(char* buffer, int32_t size);
//! Forgets every script and every call.
VM_EXPORT void fake_media_reset(void);
}
