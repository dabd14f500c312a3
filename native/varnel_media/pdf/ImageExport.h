#pragma once
// Writing one image XObject of a document to a file.

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::pdf {

class CallBudget;

enum class ImageKind {
    Jpeg,         //!< DCT or JPEG 2000 data, copied
    Jbig2,        //!< JBIG2 data, copied
    DeflatedJpeg, //!< Flate over DCT, inflated
    RawSamples,   //!< decoded samples, converted to a 24-bit BMP
};

//! The longest path an image file may have; a longer one is skipped, never cut.
constexpr size_t kMaxImagePath = 511;

//! How an image is written, from its Filter entry.
ImageKind imageKind(QPDFObjectHandle image);

//! \brief Writes `image` to `stem` plus the extension of its kind.
//!
//! Returns the path written, or nothing when the image was skipped: unreadable, undecodable,
//! over a size limit, a path longer than kMaxImagePath, or a file that cannot be written.
std::optional<std::string> exportImage(QPDFObjectHandle image, std::string_view stem, CallBudget& budget);

//! Inflates a zlib stream of at most `limit` output bytes; nothing on error, truncation or
//! an output over the limit.
std::optional<std::string> inflateZlib(std::string_view input, size_t limit);

} // namespace varnel::pdf
