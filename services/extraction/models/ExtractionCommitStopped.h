#pragma once

#include <exception>

namespace pellum::extraction {

//! \brief Raised when a chunk commit is told to stop while its files upload. It carries
//! nothing: the run is stopping and nothing of the chunk was sent.
class ExtractionCommitStopped : public std::exception
{
public:
    const char* what() const noexcept override { return "the commit was stopped"; }
};

} // namespace pellum::extraction
