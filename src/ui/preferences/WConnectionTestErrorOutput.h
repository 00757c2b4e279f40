#pragma once

#include "texts/Texts.h"

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QTextEdit;

// The details of a failed or unconfirmed gateway test: the server or link tried, the error
// code and message or the gateway's status and reply, and a note on what to do. Modal to the
// preferences window; only its Close button closes it (no close box, Escape does nothing).
class WConnectionTestErrorOutput : public QDialog, public WConnectionTestErrorOutputTexts
{
    Q_OBJECT

public:
    static constexpr QSize DesignSize{450, 300};

    // The open window, or a new one.
    static WConnectionTestErrorOutput* Instance();

    // Fills the window from the test's dictionary ("SMTP(S)" or "HTTP(S)"), gives the
    // parent's test button its idle caption, and waits until the window is closed.
    bool ShowMe(QWidget* parent, const QString& kind, const QVariantMap& result);

    // Characters of a gateway's reply that the output area shows at most.
    static constexpr qsizetype ShownReplyCharacters = 10000;
    // The reply of an SMS test as shown: "---" when none, its secrets masked, its beginning
    // with a note when it is longer than what is shown or than what the test kept.
    static QString replyExcerpt(const QVariantMap& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WConnectionTestErrorOutput();
    void _CreateControls0();
    void Event_Open();
    void BBAction1_Action();
    // Keeps a control at its distances from the edges it is anchored to.
    void anchor(QWidget* control, const QRect& design, Qt::Edges edges);
    void layOut();

    struct Anchored
    {
        QWidget* control;
        QRect design;
        Qt::Edges edges;
    };

    QWidget* m_body = nullptr;
    QList<Anchored> m_anchored;
    QLabel* STHeadline = nullptr;
    QLineEdit* TFServerInfo = nullptr;
    QTextEdit* TAServerOutput = nullptr;
};
