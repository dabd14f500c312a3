#pragma once

#include "services/collection/models/CollectionJson.h"

#include <string>

namespace pellum::test {

//! Compares \a actual with the golden file \a name (under the golden folder) and adds a
//! test failure showing both on a difference. With PELLUM_UPDATE_GOLDENS=1 the file is
//! rewritten instead; each rewritten file must be read against the wording it encodes
//! before it is committed.
void expectGolden(const std::string& name, const collection::Json& actual);

//! The parsed golden file, keys in file order.
collection::Json readGolden(const std::string& name);

} // namespace pellum::test
