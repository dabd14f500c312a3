#pragma once

#include <QtCore/QString>

namespace pellum::utils {

//! \a text safe inside an element of an XML-like markup: "&", "<" and ">" written as
//! "&amp;", "&lt;" and "&gt;". Quotation marks and apostrophes stay.
QString escapeMarkupText(const QString& text);
//! \a text safe inside a double-quoted attribute: as escapeMarkupText(), and the double
//! quotation mark written as "&quot;". Apostrophes and slashes stay.
QString escapeMarkupAttribute(const QString& text);

} // namespace pellum::utils
