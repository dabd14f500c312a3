#pragma once

#include "core/async/Future.h"
#include "services/files/service/FileDialogs.h"

#include <QtCore/QStringList>

#include <optional>

namespace pellum::test {

//! \brief The save dialog, answering \a answer (none: cancelled) and keeping the suggested
//! names.
class FakeSaveDialogs : public files::FileDialogs
{
public:
    Future<QStringList> openFiles(QStringList) override { return Future<QStringList>::ready({}); }
    Future<std::optional<QString>> saveFile(QString suggestedName) override
    {
        suggested << suggestedName;
        return Future<std::optional<QString>>::ready(answer);
    }

    QStringList suggested;
    std::optional<QString> answer; //!< none: cancelled
};

} // namespace pellum::test
