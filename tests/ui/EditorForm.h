#pragma once

#include "ui/editor/WManageResource.h"

#include <QPointer>
#include <QString>

class QWidget;

// An editor window for one test: opened as a new resource or on a stored one, closed without a
// question when the test ends.
class EditorForm
{
public:
    EditorForm();
    EditorForm(const QString& idTag, bool clone);
    ~EditorForm();
    EditorForm(const EditorForm&) = delete;
    EditorForm& operator=(const EditorForm&) = delete;

    WManageResource* window() const { return m_window; }
    QWidget* control(const QString& name) const;
    void select(const QString& type);

    // Brings the sign's page into view, judges it and tells its colour: a sign judges only
    // while it is visible.
    bool signGreen(const QString& sign);

    // The value as the tests write it: a text, "row n", or "on" and "off".
    static QString valueOf(QWidget* control);
    static void setValue(QWidget* control, const QString& value);
    // "black", "grey" or the colour's name.
    static QString colourOf(QWidget* control);

private:
    QPointer<WManageResource> m_window;
};
