#pragma once

#include <QtCore/QString>

#include <string>

namespace pellum::dorvik::varnel::varnel_edits_local {

//! The edits' texts cross between the model's strings and Qt's; this spells it short.
inline std::string s(const QString& text)
{
    return text.toStdString();
}

//! Names the model wrote match whatever their case.
inline bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace pellum::dorvik::varnel::varnel_edits_local
