#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The frame shared by the small dialogue windows: fixed size, light grey background, a bold
// headline over a separator line, a message and picture-faced buttons.
class DialogFrame : public QDialog
{
    Q_OBJECT

public:
    explicit DialogFrame(const QSize& size, QWidget* parent = nullptr);

    static QString productTitle(const QString& title);

protected:
    QLabel* addLabel(const QString& name, const QRect& geometry, bool bold);
    QPushButton* addButton(const QString& name, const QRect& geometry, const QString& caption,
                           bool bold);
    void addSeparator(const QRect& geometry);
    // Top edge at 15 % of the main screen's height, centred horizontally.
    void placeOnScreen(double topFactor);
};
