#include "ui/preferences/PreferencesStatusMark.h"

namespace SayMe {

bool SetPreferencesStatusMark()
{
    // The gateway settings that decide the mark come with the preferences window; until then
    // the captions stay as they are.
    return true;
}

} // namespace SayMe
