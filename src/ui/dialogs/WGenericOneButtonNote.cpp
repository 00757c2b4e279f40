/*
 * Runs the one-button dialogue without a parent; its own Instance is needed so that a note is
 * found or created, not a plain dialogue.
 */
#include "ui/dialogs/WGenericOneButtonNote.h"

WGenericOneButtonNote* WGenericOneButtonNote::Instance()
{
    return openOrNew<WGenericOneButtonNote>();
}

QVariant WGenericOneButtonNote::ShowMe(const QString& headline, const QString& message,
                                       const QString& caption)
{
    return WGenericOneButtonDialogue::ShowMe(nullptr, headline, message, caption);
}
