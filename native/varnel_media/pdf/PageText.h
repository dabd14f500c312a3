#pragma once
// The page driver shared by the text exports.

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>

namespace varnel::pdf {

class CallBudget;
class FontTable;
class TextBuffer;
struct GraphicsRecord;

//! Decodes `stream` and runs it through the interpreter; a stream that does not decode is
//! skipped.
void interpretStream(QPDFObjectHandle stream, CallBudget& budget, TextBuffer& text, const FontTable& fonts,
                     GraphicsRecord* record);

//! \brief Appends the text of one page, then its forms' text and image markers.
//!
//! The page's content streams come first, in order; then each entry of its XObject
//! resources in key order: forms are interpreted (with or without an image folder), images
//! are exported into `imageFolder` when it is given and marked in the text.
void processPage(QPDFObjectHandle page, size_t pageIndex, TextBuffer& text, const char* imageFolder,
                 CallBudget& budget);

} // namespace varnel::pdf
