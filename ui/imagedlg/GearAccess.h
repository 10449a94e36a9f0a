// What the image dialogs read of a page renderer.
#pragma once

#include "platform/gdi/GdiTypes.h"

class CGear;

// The header of the renderer's page; null without a renderer or page.
const BITMAPINFO* GearImageHeader(const CGear* gear);
