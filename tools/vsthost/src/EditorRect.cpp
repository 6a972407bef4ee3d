/*
 * Asks a plug-in for its editor's edges and converts them to position and size, with nullopt for
 * no editor, no answer or an empty area.
 */
#include "vsthost/EditorRect.h"

#include "vsthost/Vst2.h"

namespace vsthost
{

std::optional<Rectangle> getEditorRect (Plugin& plugin)
{
    if (!plugin.hasEditor())
        return std::nullopt;

    Vst2::ERect* rect = nullptr;
    plugin.dispatch (Vst2::effEditGetRect, 0, 0, &rect);

    if (rect == nullptr)
        return std::nullopt;

    const Rectangle result{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};

    if (result.isEmpty())
        return std::nullopt;

    return result;
}

} // namespace vsthost
