// The property store: typed settings addressed by 32-bit ids, in one include for the code that
// uses all of it. Each concept has its own header:
//   PropertyControl.h  - a control of the Properties dialog layout
//   PropertyItem.h     - the item kinds (bool, int, dword, double, string, file path, font, command)
//   PropertySchema.h   - dialog pages and groups, and the builder that fills a tree
//   PropertyTree.h     - the items of one tree by id
//   PropertyRecord.h   - the score-file property record and the registry font record
//   PropertiesOwner.h  - an owner's schema and hidden trees, and the application's properties
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyControl.h"
#include "app/settings/PropertyItem.h"
#include "app/settings/PropertyRecord.h"
#include "app/settings/PropertySchema.h"
#include "app/settings/PropertyTree.h"
