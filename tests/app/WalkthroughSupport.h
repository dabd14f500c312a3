#pragma once

// What the end-to-end walkthroughs share: driving a real window with keys, finding its
// items, screenshots, and the local backend stand-in with its one-time codes.
#include "core/async/Future.h"
#include "services/supabase/SecretStore.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <type_traits>

class QQuickItem;
class QQuickWindow;

namespace pellum::themes {
class Theme;
} // namespace pellum::themes
class QWindow;

namespace pellum::test::walkthrough {

//! Runs the event loop until \a done holds; false when \a limitMs passed first.
bool spin(const std::function<bool()>& done, int limitMs = 15000);

//! Spins until \a future is ready (at most 60 s) and keeps its result in \a into; false
//! when it did not end in time or failed.
template<typename T>
bool waitFor(Future<T> future, T* into = nullptr)
{
    if (!spin([&] { return future.isReady(); }, 60000) || future.hasError())
        return false;
    if constexpr (!std::is_void_v<T>)
        if (into)
            *into = future.result();
    return true;
}
//! Waits until \a window has drawn a frame begun after the call: what changed before it
//! (a move, a resize, new rows) is laid out and on screen. False, and says so, when no
//! frame came within \a limitMs.
bool nextFrame(QQuickWindow* window, int limitMs = 5000);
//! Waits until \a window has drawn its last change and asks for no further frame: its
//! transitions and animations have ended. A window that keeps drawing (a busy indicator
//! on screen) is left after \a limitMs; false then.
bool idle(QQuickWindow* window, int limitMs = 700);
//! Waits until \a window is still, then counts the frames it draws in the next second with
//! the text caret standing (as it does once the user has not typed for a while) and prints
//! them as the frames of \a screen. A second with frames (a late change) is counted again,
//! up to five; when each had some, prints what moved and gives false: a settled screen
//! draws nothing.
bool drawsNothingOnceStill(QQuickWindow* window, const char* screen);
void typeText(QWindow* window, const QString& text);
//! The item named \a name in the window's visual tree: pages pushed on a stack have no
//! QObject parent, so the object tree would miss them.
QQuickItem* find(QQuickWindow* window, const QString& name);
bool appears(QQuickWindow* window, const QString& name);
//! The share sheet's row of the chat \a roomId while the sheet lists it; null otherwise.
QQuickItem* shareSheetRow(QQuickWindow* window, const QString& roomId);
//! The visible item named \a name under \a item; null when there is none.
QQuickItem* shownUnder(QQuickItem* item, const char* name);
//! The visible menu row reading \a text under \a under, or none.
QQuickItem* menuRow(QQuickItem* under, const QString& text);
//! Prints the reason and gives false.
bool fail(const char* what);
//! Writes the window as \a out/\a name.png and prints the path.
bool shot(QQuickWindow* window, const QDir& out, const QString& name);
//! The same for a window that keeps moving while the shot is taken (an answer streaming in,
//! a read filling its bar): the next frame, with any change of theme ended, is written
//! instead of waiting for a stillness that does not come.
bool shotWhileMoving(QQuickWindow* window, const QDir& out, const QString& name);
//! Writes the window in the light theme as \a name-light.png and in the dark one as
//! \a name-dark.png, then goes back to light; false when either shot failed.
//! The theme the views of \a window read: the one its engine was given, or the engine's own.
themes::Theme* windowTheme(QQuickWindow* window);
bool shotsBothThemes(QQuickWindow* window, const QDir& out, const QString& name);
//! shotsBothThemes for a window that keeps moving (shotWhileMoving).
bool shotsBothThemesWhileMoving(QQuickWindow* window, const QDir& out, const QString& name);
//! Makes a crash of the walkthrough print its stacks and the last screenshot it took, and
//! its own lines go out one by one.
void reportCrashes();

//! The requests the model stand-in at \a model received so far, oldest first; only those
//! of the span \a span when one is given. Each call fetches only the requests that came
//! after the last call's, so a walk may poll the log of long prompts while it waits.
QJsonArray modelRequests(const QString& model, const QString& span = {});

//! The one-time code the stand-in at \a base last sent to \a email, or empty.
QString codeFor(const QString& base, const QString& email);
//! The backend stand-in's request log at \a base: method, path, target (the path with its
//! query) and body of each request so far, oldest first.
QJsonArray requestLog(const QString& base);
//! The bodies of the record pushes in \a log, a request log as requestLog() reads it.
QStringList recordPushesIn(const QJsonArray& log);
//! The bodies of the record pushes the backend stand-in at \a base received so far.
QStringList recordPushes(const QString& base);
//! The first object in \a json (searched depth first) whose "field" is \a field: a field
//! value in a record push; empty when there is none.
QJsonObject fieldValueIn(const QJsonValue& json, const QString& field);
//! POSTs \a body to a stand-in's \a url; its decoded answer, or an empty object.
QJsonObject postToStandIn(const QString& url, const QJsonObject& body);
//! A PNG of \a width x \a height in \a colour with \a label written across it.
QByteArray labelledPng(int width, int height, Qt::GlobalColor colour, const QString& label);

//! Types \a email on the e-mail screen, runs \a beforeSending (a screenshot, say), asks
//! for a code and types the one the stand-in at \a base sent.
bool signInWithCode(QQuickWindow* window, const QString& base, const QString& email,
                    const std::function<bool()>& beforeSending = {});

//! Keeps the stand-in's session in a file of the test's own temporary folder, in place of
//! the system keystore, which a machine without a desktop session does not have. The
//! folder goes away with the test.
class SessionFile : public supabase::SecretStore
{
public:
    explicit SessionFile(QString path) : m_path(std::move(path)) {}

    Future<std::optional<std::string>> read(const std::string& key) override;
    Future<void> write(const std::string& key, const std::string& value) override;
    Future<void> remove(const std::string& key) override;

private:
    QJsonObject load() const;
    void save(const QJsonObject& all) const;

    QString m_path;
};

//! Runs \a program with \a args while the event loop turns (the program itself may be asked,
//! as the clipboard's owner); its exit code, -1 when it did not end within \a limitMs.
int runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr, int limitMs = 30000);
//! The clipboard as another program reads it: through xclip on an X display, else the
//! program's own clipboard (the offscreen platform keeps it in the process). \a how names
//! which of the two was read.
QString clipboardText(const char** how);

//! \brief An X server of the walkthrough's own (Xvfb on a display number it picks itself),
//! for runs that need what only a real display gives, such as a clipboard another program
//! reads. Ends with the object.
class OwnXDisplay
{
public:
    OwnXDisplay();
    ~OwnXDisplay();
    OwnXDisplay(const OwnXDisplay&) = delete;
    OwnXDisplay& operator=(const OwnXDisplay&) = delete;

    //! Whether the server started and accepts clients.
    bool isUp() const { return !m_display.isEmpty(); }
    //! What a program run on it is given: DISPLAY and the xcb platform.
    QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QString m_display;
};

//! Starts the stand-in \a program with \a arguments on a free port that it picks itself;
//! its address from the line it prints, or empty when it did not start.
QString startStandIn(QProcess& process, const QString& program, const QStringList& arguments);

//! \brief The local backend stand-in on a port of its own, with its test endpoints; ends
//! with the object.
class StandInBackend
{
public:
    //! Starts it on a free port that it picks itself; its routing proxy sends model
    //! requests to \a modelUrl (the default model address when empty).
    explicit StandInBackend(const QString& modelUrl = {});
    ~StandInBackend();
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    //! Whether it answers on its port.
    bool isUp() const { return m_up; }
    QString url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
    bool m_up = false;
};

//! \brief The model-provider stand-in on a port of its own, answering as the demo model,
//! with its test endpoints; ends with the object.
class StandInModel
{
public:
    StandInModel();
    ~StandInModel();
    StandInModel(const StandInModel&) = delete;
    StandInModel& operator=(const StandInModel&) = delete;

    QString url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

} // namespace pellum::test::walkthrough
