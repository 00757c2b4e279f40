#include "ui/editor/WManageResource.h"

// The rules by which a control changes other controls (the connection type adapting the pages,
// a box enabling its fields and so on) are connected here, after the controls have their start
// values and before the plain change rules.
void WManageResource::installFieldRules()
{
}
