#pragma once

#include "AppModel.h"

#include <QString>

namespace tavro::test {

// Hands a reply's pieces to the model as a stream's token handler does.
struct TaskProbe {
    using StreamState = AppModel::StreamState;
    static void token(AppModel &model, StreamState &state, const QString &text)
    {
        model.applyStreamToken(state, text, false);
    }
};

} // namespace tavro::test
