#pragma once

#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/QJSValue>

#include <functional>
#include <optional>

namespace pellum::app_update {

class AppUpdateService;

//! \brief The update service as the update dialog and the update-required page see it.
//!
//! The service asks for the dialog through `showDialog`; the view that hosts the dialog
//! listens to `dialogRequested` and gives the choice back with `answerDialog`. Without a
//! listening view the dialog counts as dismissed, so a prompt never waits for ever.
class AppUpdateController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)

public:
    explicit AppUpdateController(QObject* parent = nullptr);

    //! The service the views read; set once by the program (tests: any time).
    void setService(AppUpdateService* service);
    //! The program's text of a key with its "{}" filled by the arguments; without one, `t`
    //! answers the key itself.
    using TextPort = std::function<QString(const QString& key, const QStringList& args)>;
    void setTexts(TextPort texts) { m_texts = std::move(texts); }

    QString status() const;
    QString installedVersion() const;
    QString latestVersion() const;
    bool dialogOpen() const { return m_pending.has_value(); }
    //! Tells the views to read the service again (after its check).
    void notifyChanged() { emit changed(); }

    //! The service's dialog port: true download, false later, none dismissed.
    Future<std::optional<bool>> showDialog(const QString& latest);

    //! The shell calls this once it is shown; the service prompts at most once a run.
    Q_INVOKABLE void promptIfAvailable();
    //! Opens the download address, then calls \a done (a function) when one is given.
    Q_INVOKABLE void openUpdate(const QJSValue& done = QJSValue());
    //! The dialog's choice: true, false, or null/undefined for a dismissal.
    Q_INVOKABLE void answerDialog(const QVariant& answer);
    //! The text of \a key with "{}" filled by \a arg when one is given.
    Q_INVOKABLE QString t(const QString& key, const QString& arg = {}) const;

signals:
    void changed();
    void dialogOpenChanged();
    void dialogRequested(const QString& latest);

private:
    AppUpdateService* m_service = nullptr;
    TextPort m_texts;
    std::optional<Completer<std::optional<bool>>> m_pending;
};

} // namespace pellum::app_update
