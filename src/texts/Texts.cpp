/*
 * Turns the entries of three .def tables into code twice: first into the bodies of the accessors,
 * then into lists of keys and English defaults. Both passes read the same entries, so a listed key
 * is the one its accessor looks up. Each pass defines the entry macro anew just before the include
 * and drops it after.
 */
#include "texts/Texts.h"

#include "platform/LocalisedText.h"

// The defaults are plain literals holding UTF-8; this fails if the compiler were set to
// another execution character set.
static_assert(sizeof("€") == 4 && static_cast<unsigned char>("€"[0]) == 0xE2,
              "text constants must be compiled with a UTF-8 execution character set");

// The key is joined at compile time: owner A and name B give "A.B". Renaming an entry therefore
// changes the key its localisations are found under.
#define VLM_TEXT(owner, name, text)                                                                \
    QString owner::name(const QString& language)                                                   \
    {                                                                                              \
        return LocalisedText::lookup(#owner "." #name, text, language);                            \
    }
#include "Texts.def"
#undef VLM_TEXT

#define VLM_EDITOR_TEXT(name, text)                                                                \
    QString WManageResourceTexts::name(const QString& language)                                    \
    {                                                                                              \
        return LocalisedText::lookup("WManageResource." #name, text, language);                    \
    }
#include "EditorTexts.def"
#undef VLM_EDITOR_TEXT

// Empty, because the bodies stand outside the structs. Both window markers stay defined until the
// second include of the table, in windowTexts.
#define VLM_WINDOW(owner)
// Owner W gives the struct WTexts but the key "W.name", without the suffix; windowTexts must build
// it alike.
#define VLM_WINDOW_TEXT(owner, name, text)                                                         \
    QString owner##Texts::name(const QString& language)                                            \
    {                                                                                              \
        return LocalisedText::lookup(#owner "." #name, text, language);                            \
    }
#define VLM_WINDOW_END
#include "WindowTexts.def"
#undef VLM_WINDOW_TEXT

namespace Texts {

const QList<TextConstant>& all()
{
    // Built at the first call and then shared; the entries point to literals, which last as long
    // as the program.
    static const QList<TextConstant> table = {
#define VLM_TEXT(owner, name, text) TextConstant{#owner "." #name, text},
#include "Texts.def"
#undef VLM_TEXT
#define VLM_EDITOR_TEXT(name, text) TextConstant{"WManageResource." #name, text},
#include "EditorTexts.def"
#undef VLM_EDITOR_TEXT
    };
    return table;
}

const QList<TextConstant>& windowTexts()
{
    static const QList<TextConstant> table = {
#define VLM_WINDOW_TEXT(owner, name, text) TextConstant{#owner "." #name, text},
#include "WindowTexts.def"
#undef VLM_WINDOW_TEXT
    };
    return table;
}

#undef VLM_WINDOW
#undef VLM_WINDOW_END

} // namespace Texts
