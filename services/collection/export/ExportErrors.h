#pragma once

#include "core/errors/Errors.h"

namespace pellum::collection::recordexport {

//! \brief The export does not fit the file format: too many rows, or a package past the
//! 4 GiB that 32-bit ZIP records can address. The export page tells these apart from
//! every other failure; no file is left behind.
class ExportTooLargeError : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! More records than an XLSX sheet holds (1,048,575 besides the header row).
class ExportRowLimitError : public ExportTooLargeError
{
public:
    ExportRowLimitError() : ExportTooLargeError("XLSX supports at most 1048575 rows") {}
};

//! A size or offset of the package would pass 0xFFFFFFFF.
class ExportSizeLimitError : public ExportTooLargeError
{
public:
    ExportSizeLimitError() : ExportTooLargeError("XLSX package would exceed 4 GiB") {}
};

} // namespace pellum::collection::recordexport
