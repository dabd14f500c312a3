#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

//! \brief The moves of the draft chats sheet laid over a narrow record page: its header's
//! toggle, the record view's request to open the chats, and the keyboard, which pushes
//! the sheet down to its smallest size while it is open and gives the size back when it
//! closes unless the user has raised the sheet meanwhile. Sizes are fractions of the
//! available height; moves are asked through slideRequested while the sheet is attached.
class DraftChatsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! The sheet's current size, given by the sheet.
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    //! The sheet is laid out and can move.
    Q_PROPERTY(bool attached MEMBER m_attached NOTIFY sizeChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY sizeChanged)
    Q_PROPERTY(bool keyboardOpen READ keyboardOpen NOTIFY keyboardChanged)

public:
    static constexpr double kInitial = 0.25;
    static constexpr double kSmallest = 0.1;
    static constexpr double kLargest = 0.92;
    static constexpr double kMiddle = 0.5;
    static constexpr double kCollapsedBelow = 0.24;
    static constexpr int kMoveMs = 250;

    explicit DraftChatsSheetState(QObject* parent = nullptr);

    double size() const { return m_size; }
    void setSize(double size);
    bool collapsed() const { return m_size < kCollapsedBelow; }
    bool keyboardOpen() const { return m_keyboardOpen; }

    //! A tap on the header: a collapsed sheet rises to 0.25, any other goes down to 0.1.
    Q_INVOKABLE void toggle();
    //! The record view asks for its chats: a collapsed sheet rises to 0.25, any other to 0.92.
    Q_INVOKABLE void openChats();
    //! The window's bottom inset changed (the keyboard); the test hook of the sheet too.
    Q_INVOKABLE void keyboardInsetChanged(double bottomInset);

signals:
    void sizeChanged();
    void keyboardChanged();
    void slideRequested(double size, int durationMs);

private:
    void slideTo(double size);

    double m_size = kInitial;
    bool m_attached = false;
    bool m_keyboardOpen = false;
    std::optional<double> m_sizeBeforeKeyboard;
};

} // namespace pellum::collection
