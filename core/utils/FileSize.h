#pragma once

#include <QtCore/QString>

#include <cstdint>

namespace pellum::utils {

//! A byte count in steps of 1024 with one decimal from KB on ("512 B", "1.5 KB"). The
//! unit is chosen on the raw count, so 1,048,575 bytes read "1024.0 KB". The chat screens
//! and the prompt text of chats write sizes through this one function.
QString formatFileSize(std::int64_t bytes);

} // namespace pellum::utils
