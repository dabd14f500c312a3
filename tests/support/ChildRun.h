#pragma once

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

namespace pellum::test {

//! The environment of a child run of this test binary (the same executable started on one
//! test) whose work lies in \a dir, a folder the parent removes: this process's environment
//! with \a dir as the temporary folder. A child the test kills cannot remove the temporary
//! folders its fixture made; in \a dir they go when the parent removes it, instead of
//! piling up in the machine's temporary folder.
QProcessEnvironment childRunEnvironment(const QString& dir);

//! Whether \a child has ended, waiting up to \a ms for it. A child that ends while the test
//! runs the event loop (waiting for a file or a request) has its end taken there, and
//! QProcess::waitForFinished then answers false at once; this answers true for it.
bool childEnded(QProcess& child, int ms = 30000);

} // namespace pellum::test
