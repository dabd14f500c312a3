#pragma once

#include "core/async/Future.h"
#include "features/autopilot/state/AutopilotRunRow.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

namespace pellum::autopilot {

class AutopilotHost;

//! \brief The card behind the autopilot's status pill: while it runs, the time left or the
//! planning text, the progress, the chats and records so far, the collections, a note and
//! a stop button; otherwise the status, the last run and a way to the page.
//!
//! It follows the activity while it lives; a stop it started lasts until the autopilot is
//! seen idle, or ends at once when the stop failed.
class AutopilotDetailsState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    //! From 0 to 1, or -1 for none.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed)
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(pellum::autopilot::AutopilotRunRow lastRun READ lastRun NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)

public:
    static constexpr double kWidth = 300;
    static constexpr double kMargin = 8;

    explicit AutopilotDetailsState(QObject* parent = nullptr);
    ~AutopilotDetailsState() override;

    AutopilotHost* host() const { return m_host; }
    void setHost(AutopilotHost* host);

    bool running() const;
    QString headline();
    QString body() const;
    double progress() const;
    QString detailLine() const;
    QStringList chips() const;
    QString note() const;
    AutopilotRunRow lastRun() const;
    QString actionLabel() const;
    bool stopping() const { return m_stopping; }

    //! The stop button: stops the run through the activity ("popover").
    Q_INVOKABLE void stop();
    Future<void> stopped();
    //! The idle card's button: the page, on its history when some collection is watched.
    Q_INVOKABLE void openPage();

    //! Where the card opens under \a anchor (overlay coordinates) in an overlay \a width
    //! wide: its left edge, 8 from either side at least, and its top 6 below the anchor.
    static QPointF place(const QRectF& anchor, double width, bool rightToLeft);

signals:
    void changed();

private:
    void onActivity();

    QPointer<AutopilotHost> m_host;
    int m_listener = 0;
    bool m_stopping = false;
    //! The time left is read once per change: reading moves the run's estimator.
    int m_revision = 0;
    int m_headlineRevision = -1;
    QString m_headline;
};

} // namespace pellum::autopilot
