#pragma once

// Accessors of the shared text constants. Each accessor hands its key ("Owner.Name") and
// its English default to LocalisedText::lookup and returns the answer unchanged: the
// localisation's text for the key in the given language, else the English default.
// An empty language means the language of the user interface. No accessor caches,
// trims or expands anything, and every one may be called from any thread.

#include <QList>
#include <QString>

#define VLM_TEXT(owner, name, text)                                                                \
    namespace owner {                                                                              \
    QString name(const QString& language = QString());                                             \
    }
#include "Texts.def"
#undef VLM_TEXT

// The resource editor's texts, keyed "WManageResource.<name>": the editor's struct of
// accessors like every other window's, its table kept apart for its size.
struct WManageResourceTexts
{
#define VLM_EDITOR_TEXT(name, text) static QString name(const QString& language = QString());
#include "EditorTexts.def"
#undef VLM_EDITOR_TEXT
};
using EditorTexts = WManageResourceTexts;

// The windows' texts, keyed "<Window>.<name>": one struct of accessors per window, which the
// window class inherits.
#define VLM_WINDOW(owner)                                                                          \
    struct owner##Texts                                                                            \
    {
#define VLM_WINDOW_TEXT(owner, name, text) static QString name(const QString& language = QString());
#define VLM_WINDOW_END                                                                             \
    }                                                                                              \
    ;
#include "WindowTexts.def"
#undef VLM_WINDOW
#undef VLM_WINDOW_TEXT
#undef VLM_WINDOW_END

namespace Texts {

struct TextConstant
{
    const char* key;            // "Owner.Name"
    const char* englishDefault; // UTF-8
};

// Every constant of Texts.def, in the order of that file, then those of EditorTexts.def.
const QList<TextConstant>& all();
// Every constant of WindowTexts.def, in the order of that file.
const QList<TextConstant>& windowTexts();

} // namespace Texts
