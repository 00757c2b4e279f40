#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The start-up prompt for the password that opens "Security.db". It returns only a
// password that opened the database, or the empty text when the user quits.
class WGetPassword : public QDialog
{
    Q_OBJECT

public:
    static WGetPassword* Instance();
    QString ShowMe();

    static QString SayHeadline();
    static QString SayLPassword();
    static QString SayLNote();
    static QString SayStatusWrongPassword();
    static QString SayBBAction1();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WGetPassword();
    void DatabaseConnect();
    void BBAction1_Action();
    void BBAction2_Action();
    void TFPassword_TextChange();

    QString m_myDatabaseKey;
    QLineEdit* m_password;
    QPushButton* m_signIn;
    QLabel* m_status;
    QTimer* m_foreground;
};
