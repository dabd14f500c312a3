#pragma once

#include "features/chat/presentation/ChatTexts.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace pellum::chat {

//! \brief The chat texts over the program's own English table, so that what a test reads is
//! what the screen shows; a key the table lacks reads as itself. A test gives it to the
//! objects it builds and to its QML engine (`ui::QmlProgramObjects::provide<ChatTexts>`).
class EnglishChatTexts : public ChatTexts
{
public:
    EnglishChatTexts() : ChatTexts(lookup(load())) {}

private:
    static QJsonObject load()
    {
        QFile file(QStringLiteral(PELLUM_TEXT_TABLE));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the text table %s cannot be read", PELLUM_TEXT_TABLE);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static Lookup lookup(QJsonObject root)
    {
        return [root = std::move(root)](const QString& key) {
            QJsonValue v = root;
            for (const auto& part : key.split(QLatin1Char('.')))
                v = v.toObject().value(part);
            return v.isString() ? v.toString() : key;
        };
    }
};

} // namespace pellum::chat
