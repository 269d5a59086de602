/*
 * Installs the body layout on the panel itself, so widgets added to it become the tile's children
 * and shape its preferred height.
 */
#include "views/components/InnerTile.h"

#include <QVBoxLayout>

namespace tavro {

InnerTile::InnerTile(qreal opacity, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::windowBackground).opacity(opacity), 8, parent), m_body(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_body->setContentsMargins(10, 10, 10, 10);
    m_body->setSpacing(6);
}

} // namespace tavro
