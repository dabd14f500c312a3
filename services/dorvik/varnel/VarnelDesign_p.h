#pragma once

#include <QtCore/QString>

#include <string>

namespace pellum::dorvik::varnel {

//! The design's texts cross between the model's strings and Qt's; these two spell it short.
inline std::string dstd(const QString& text)
{
    return text.toStdString();
}

inline QString dqt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace pellum::dorvik::varnel
