/*
 * Feeds AT-SPI role names to roleForAtspiRoleName() and compares the results with the inspection's
 * role names, through one table of pairs.
 */
#include "platform/linux/AtspiRoles.h"

#include <QList>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(AtspiRoles, MapsToTheRoleNamesTheInspectionKnows)
{
    // Several inputs may share a result, as "entry" and "text" both give TextField. "table-cell"
    // is matched with its hyphen, and "invalid" and the empty name give an empty role.
    const QList<std::pair<QString, QString>> cases{
        {u"push button"_s, u"Button"_s},     {u"entry"_s, u"TextField"_s},       {u"text"_s, u"TextField"_s},
        {u"link"_s, u"Link"_s},              {u"check box"_s, u"CheckBox"_s},    {u"radio button"_s, u"RadioButton"_s},
        {u"menu item"_s, u"MenuItem"_s},     {u"page tab"_s, u"Tab"_s},          {u"label"_s, u"StaticText"_s},
        {u"static"_s, u"StaticText"_s},      {u"filler"_s, u"Group"_s},          {u"application"_s, u"Application"_s},
        {u"combo box"_s, u"PopUpButton"_s},  {u"tool tip"_s, u"ToolTip"_s},      {u"table-cell"_s, u"TableCell"_s},
        {u"invalid"_s, u""_s},               {u""_s, u""_s},
    };
    for (const auto &[from, to] : cases)
        EXPECT_EQ(roleForAtspiRoleName(from), to) << from.toStdString();
}

} // namespace
} // namespace tavro
