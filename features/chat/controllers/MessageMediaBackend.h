#pragma once

namespace pellum::chatui {

//! Gives the media bubbles the file service's chat media cache (downloads decrypt
//! encrypted attachments) and the chat service's event writes. Once per process.
void installMessageMediaBackend();

} // namespace pellum::chatui
