#pragma once

#include <QtCore/QString>

struct GumboInternalNode;

namespace pellum::net {

//! The text of a parsed HTML node and everything under it, in document order; without
//! recursion, since markup from outside may nest arbitrarily deep.
QString htmlTextContent(const GumboInternalNode* node);

} // namespace pellum::net
