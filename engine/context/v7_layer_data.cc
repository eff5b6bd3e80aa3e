/*
 * Gives a layer record its context's selection, or an empty one without a context.
 */
#include "engine/context/v7_layer_data.h"

#include "engine/context/filter_context.h"

namespace qfjsbinding {

const std::optional<RECT>& TV7LayerData::selection() const {
    static const std::optional<RECT> none;
    return context ? context->selection : none;
}

}  // namespace qfjsbinding
