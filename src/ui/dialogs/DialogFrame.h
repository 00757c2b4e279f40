#pragma once

#include "ui/controls/WindowSingleton.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QVariant>

class BevelButton;
class QLabel;
class QPixmap;
namespace MyStaticBasisTools {
class MyLine;
}

// The frame shared by the small dialogue windows: a fixed-size area of controls on a light grey
// background (picture in the top right corner, bold headline over a separator line, message,
// picture-faced buttons), with the application's menu bar above it. In a dialogue Return is the
// only key that answers, whichever control has the focus; Escape and every other key do nothing,
// so no question goes unanswered. A window whose buttons answer no question (the password
// windows) leaves Return to the focused button instead.
class DialogFrame : public QDialog
{
    Q_OBJECT

public:
    using Picture = const QPixmap* (*)();

    // "Velmoran | " and the title.
    static QString productTitle(const QString& title);
    // The area that holds the controls, of the size the window was built with.
    QWidget* body() const { return m_body; }

    // The answer: empty until a button or Return sets it just before the window closes.
    QVariant UserInput;

protected:
    enum class ReturnKey {
        AnswersDialogue,     // Event_KeyDown_Return, whichever control has the focus
        PressesFocusedButton // as Space does; elsewhere Event_KeyDown_Return
    };
    DialogFrame(const QSize& size, const QString& title,
                ReturnKey returnKey = ReturnKey::AnswersDialogue);

    // The background picture: created first, so every other control lies above it.
    void addBackground(const QRect& geometry, Picture picture);
    QLabel* addLabel(const QString& name, const QRect& geometry, bool bold, bool multiLine = false);
    BevelButton* addButton(const QString& name, const QRect& geometry, const QString& caption,
                           bool bold, Picture face, int inset);
    MyStaticBasisTools::MyLine* addSeparator(const QRect& geometry);

    // The open handler: placed as placeCentred says, title prefixed with the product name.
    void openCentred(double topFactor);
    // Top edge at H / 2 - (H / 2) * topFactor of the main screen's height H, centred
    // horizontally.
    void placeCentred(double topFactor);
    void moveOnScreen(double top);

    // Shows the window application-modal (placed over the parent's window, if any), waits until
    // it closes and returns the answer it held then. The parent's window is not deleted
    // meanwhile, and takes no input from the answer until the caller goes on.
    QVariant showModal(QWidget* parent);
    // Sets the answer and closes the window.
    void answer(const QVariant& value);

    // What Return does where no focused button takes it; every other key does nothing.
    virtual void Event_KeyDown_Return() = 0;
    void keyPressEvent(QKeyEvent* event) override;
    // Names the controls for screen readers as they stand when the window is shown.
    void showEvent(QShowEvent* event) override;

    // The open window of a class that is not answering a request yet, else a new one: a request
    // made while another of the same class waits gets a window of its own.
    template <typename Window> static Window* openOrNew()
    {
        // The exact class: a note is no one-button dialogue, though built like one.
        return WindowSingleton::openOrCreate<Window>(
            [](const Window& open) { return !open.m_waiting && !open.m_closed; },
            [] {
                auto* created = new Window();
                created->setObjectName(QString::fromLatin1(Window::staticMetaObject.className()));
                return created;
            });
    }

    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_body;
    QSize m_size;
    bool m_waiting = false;
    bool m_closed = false;
};
