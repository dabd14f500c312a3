#pragma once

#include "tests/services/extraction/RepositorySyncFixture.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <string>
#include <vector>

namespace pellum::test {

//! The repository against the backend stand-in with the app settings on this device's
//! app.sqlite, and the signed-in member's autopilot enabled on the backend.
class LeaseCallsTest : public ExtractionSyncTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! The bodies of the calls of \a procedure from now on (markCalls), in order.
    std::vector<json> bodies(const std::string& procedure);
    void markCalls();
    //! A run of the workspace on the backend, written by the other desktop.
    void backendRun(const std::string& uid);
    //! The saved lease's text in app_datas; empty when there is no key.
    std::string savedLeaseText();
    //! Stores \a text as the saved lease, as the settings store writes a text.
    void writeSavedLeaseText(const QString& text);

    //! The environment of a child process over the data directory \a dir, reaching this
    //! test's backend as this device's member (RepositorySyncFixture), in \a mode, with
    //! its mark file \a mark.
    QProcessEnvironment childEnvironment(const QString& dir, const QString& mode, const QString& mark) const;
    //! Starts the other program (ExtractionLeaseDesktop) in \a mode over the data
    //! directory \a dir and waits for its mark; kills it there with \a kill, else lets it
    //! end. The mark file's text.
    QByteArray runDesktop(const QString& dir, const QString& mode, bool kill);

    std::size_t m_callsSeen = 0;
};

} // namespace pellum::test
