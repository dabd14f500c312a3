#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace pellum::chat {

//! \brief The texts of the chat screens under their dotted keys. The program holds one over
//! its text table and gives it to the window's QML engine; QML's `ChatTexts` is the table its
//! engine was given, and the C++ that formats chat texts is handed one by whoever calls it.
//! An engine given none reads each key as itself, so a gap shows on screen.
class ChatTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Lookup = std::function<QString(const QString& key)>;

    //! Reads each key through \a lookup; an empty one reads each key as itself. There is no
    //! default constructor, so QML cannot make a table of its own and takes create().
    explicit ChatTexts(Lookup lookup, QObject* parent = nullptr);

    //! The table \a js was given (see of(QJSEngine&)).
    static ChatTexts* create(QQmlEngine* engine, QJSEngine* js);
    //! The table \a engine was given; when it was given none, one that reads each key as
    //! itself, made once for the engine and ending with it.
    static ChatTexts& of(QJSEngine& engine);
    //! \a given when set, else the table of the engine the QML-made \a object lives in.
    //! StateError when neither: an object built in C++ is given its texts.
    static const ChatTexts& of(const QObject& object, const ChatTexts* given);

    Q_INVOKABLE QString t(const QString& key) const;

private:
    Lookup m_lookup;
};

} // namespace pellum::chat
