#pragma once

#include "Image.h"
#include "Plugin.h"

#include <optional>

namespace vsthost
{

/** The rectangle the plug-in's editor asks for (effEditGetRect), or nothing
    if the plug-in has no editor or gives no usable size. Any platform. */
std::optional<Rectangle> getEditorRect (Plugin& plugin);

} // namespace vsthost
