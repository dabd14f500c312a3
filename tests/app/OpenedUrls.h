#pragma once

// What the program hands to the desktop to open, caught instead of a browser.
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

namespace pellum::test::walkthrough {

//! \brief Stands for the desktop's opener of file, http and https addresses while it lives:
//! each address the program asks the desktop to open is kept in `urls`.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls();
    ~OpenedUrls() override;

    QList<QUrl> urls;

public slots:
    void opened(const QUrl& url);
};

} // namespace pellum::test::walkthrough
