#include "views/components/KeyedRows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

struct Record {
    int id = 0;
    QString text;
    bool operator==(const Record &) const = default;
};

class Rows : public ::testing::Test {
protected:
    Rows()
        : layout(new QVBoxLayout(&host)),
          rows(
              layout, [](const Record &r) { return r.id; },
              [this](const Record &r) {
                  ++made;
                  auto *label = new QLabel(r.text);
                  label->setParent(&host);
                  return label;
              },
              [this](QLabel *label, const Record &r) {
                  ++updated;
                  label->setText(r.text);
              },
              1)
    {
        layout->addWidget(new QLabel(u"header"_s));
        layout->addStretch(1);
    }

    QStringList shown() const
    {
        QStringList texts;
        for (int i = 0; i < layout->count(); ++i)
            if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
                texts.append(label->text());
        return texts;
    }

    QWidget host;
    QVBoxLayout *layout;
    KeyedRows<Record, int, QLabel> rows;
    int made = 0;
    int updated = 0;
};

TEST_F(Rows, KeepsRowsOfKeptRecordsAndTouchesOnlyChangedOnes)
{
    rows.sync({{1, u"a"_s}, {2, u"b"_s}, {3, u"c"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s, u"b"_s, u"c"_s}));
    QLabel *second = rows.row(2);
    EXPECT_EQ(made, 3);

    rows.sync({{1, u"a"_s}, {2, u"b2"_s}, {3, u"c"_s}});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(updated, 1) << "only the changed record's row is updated";
    EXPECT_EQ(rows.row(2), second);
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s, u"b2"_s, u"c"_s}));
}

TEST_F(Rows, FollowsNewOrderAddsAndRemoves)
{
    rows.sync({{1, u"a"_s}, {2, u"b"_s}, {3, u"c"_s}});
    QPointer<QLabel> first = rows.row(1);
    QLabel *third = rows.row(3);
    rows.sync({{3, u"c"_s}, {4, u"d"_s}, {2, u"b"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"c"_s, u"d"_s, u"b"_s}));
    EXPECT_EQ(rows.row(3), third);
    EXPECT_EQ(rows.row(1), nullptr);
    EXPECT_EQ(rows.keys(), (QList<int>{3, 4, 2}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the removed row is deleted";

    rows.sync({});
    EXPECT_EQ(shown(), (QStringList{u"header"_s}));
    EXPECT_EQ(rows.count(), 0);
}

TEST_F(Rows, SameKeyTwiceShowsOneRow)
{
    rows.sync({{1, u"a"_s}, {1, u"again"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s}));
}

TEST(KeyedRows, ARowMayRemoveItselfFromItsOwnHandler)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QList<Record> records{{1, u"one"_s}, {2, u"two"_s}};
    std::function<void()> refresh;
    KeyedRows<Record, int, QPushButton> rows(
        layout, [](const Record &r) { return r.id; },
        [&](const Record &r) {
            auto *button = new QPushButton(r.text, &host);
            const int id = r.id;
            QObject::connect(button, &QPushButton::clicked, [&, id] {
                records.removeIf([id](const Record &x) { return x.id == id; });
                refresh();
                // The handler still runs inside the row it removed.
            });
            return button;
        },
        [](QPushButton *b, const Record &r) { b->setText(r.text); });
    refresh = [&] { rows.sync(records); };
    refresh();
    rows.row(1)->click();
    EXPECT_EQ(rows.keys(), QList<int>{2});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layout->count(), 1);
}

} // namespace
