#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace tavro::drawncache {

// A picture the views draw the same way on every run (the app icon, the planet's blurred
// layers), kept in the user's cache folder so that a later start reads it back instead of
// drawing it again. `name` names everything the picture depends on (size, pixel ratio,
// colour); a picture that is not kept yet, or cannot be read back, is drawn and kept. The
// image comes back exactly as it was drawn.
QImage image(const QString &name, const std::function<QImage()> &draw);

} // namespace tavro::drawncache
