#pragma once
// The content-stream interpreter: text with its line and word breaks, and drawn geometry.

#include <cstddef>

namespace varnel::pdf {

class FontTable;
class TextBuffer;
struct GraphicsRecord;

//! \brief Interprets one decoded content stream (a page's or a form's) to its end.
//!
//! Appends the shown text to `text`, and records geometry into `record` when it is given.
//! Each call starts from a fresh text state; the line and space decisions look at the last
//! byte already in the buffer. A token the tokenizer cannot read ends the stream there.
void interpretContentStream(const unsigned char* data, size_t size, TextBuffer& text, const FontTable& fonts,
                            GraphicsRecord* record);

//! The number a token spells: optional sign, digits, an optional "." or "," fraction; no
//! exponent; anything after it ignored; no digits reads 0.
double parsePdfNumber(const char* text);

} // namespace varnel::pdf
