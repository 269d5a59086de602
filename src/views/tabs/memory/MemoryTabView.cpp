/*
 * Wires the memory screen to the model in both directions. User input goes to the model as drafts,
 * a query or a command, and the model's field changes come back through the bindings, which
 * refresh the drafts, the search results and the category cards. The constructor builds the
 * widgets first and binds them last, since the bindings use pointers that addCard and searchCard
 * set. Remember and Search therefore carry no data of their own: the model already holds what was
 * entered.
 */
#include "views/tabs/memory/MemoryTabView.h"

#include "AppModel.h"
#include "core/TextUtils.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/tabs/memory/MemoryCategoryCard.h"
#include "views/tabs/memory/MemoryCategoryPicker.h"
#include "views/tabs/memory/MemoryEditorRow.h"
#include "views/tabs/memory/MemorySearchResultRow.h"
#include "views/components/ModelBinder.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using Field = AppModel::Field;

// Constructing the layout with the holder also installs it there and makes the holder its owner.
// As a function it can run inside the initializer list, where m_results needs a finished layout.
QVBoxLayout *resultLayout(QWidget *holder)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

} // namespace

// m_resultList has to exist before m_results, whose layout is put on it. Members are initialized
// in the order of their declaration in the class, so these two must keep their order there.
MemoryTabView::MemoryTabView(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_frame(new ScreenFrame), m_resultList(new QWidget),
      m_results(
          resultLayout(m_resultList), [](const SessionSearchResult &r) { return r.id; },
          [this](const SessionSearchResult &r) {
              auto *row = new MemorySearchResultRow(r);
              // Connected where the row is made and not in the update function below, which would
              // add one more connection at each refill and continue several times for one click.
              connect(row, &MemorySearchResultRow::continueRequested, this,
                      [this](const SessionSearchResult &result) { m_model.continueFromSearchResult(result); });
              return row;
          },
          [](MemorySearchResultRow *row, const SessionSearchResult &r) { row->setResult(r); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    m_frame->addWidget(
        new SectionHeader(u"Memory"_s, u"Memory is opt-in. Tavro only remembers what you explicitly save."_s));
    // This call and the next set the field, picker and button pointers, which are null until then.
    m_frame->addWidget(addCard());
    m_frame->addWidget(searchCard());
    m_noMemories = new EmptyStateCard(u"brain.head.profile"_s, u"No memories saved"_s,
                                      u"Say 'Remember that I prefer concise answers' or save a memory manually above."_s);
    m_frame->addWidget(m_noMemories);
    // One card for each category, added in allCases order. A card's place in m_categoryCards thus
    // equals its category's value, which categoryCard relies on.
    for (UserMemoryEntry::Category category : allCases<UserMemoryEntry::Category>()) {
        auto *card = new MemoryCategoryCard(m_model, category);
        m_categoryCards.append(card);
        m_frame->addWidget(card);
    }

    ModelBinder<AppModel> bind(&m_model, this);
    bind.textField(m_draft, Field::memoryDraft, [this] { return m_model.memoryDraft(); },
                   [this](const QString &text) { m_model.setMemoryDraft(text); });
    // The model's half of the picker; the user's half is the picked connection in addCard.
    // setCategory does not emit picked, so the two cannot chase each other.
    bind.on({Field::memoryCategoryDraft}, [this] { m_draftPicker->setCategory(m_model.memoryCategoryDraft()); });
    // A draft of white space alone keeps Remember disabled, the same rule as for Save in an editor
    // row.
    bind.enabled(m_remember, {Field::memoryDraft}, [this] { return !text::trimmed(m_model.memoryDraft()).isEmpty(); });
    bind.textField(m_search, Field::sessionSearchQuery, [this] { return m_model.sessionSearchQuery(); },
                   [this](const QString &text) { m_model.setSessionSearchQuery(text); });
    // The query is listed as well because the empty card's title depends on it, even while the
    // results stay the same.
    bind.on({Field::sessionSearchResults, Field::sessionSearchQuery}, [this] { syncResults(); });
    bind.on({Field::memories}, [this] { syncMemories(); });
}

QWidget *MemoryTabView::addCard()
{
    auto *card = new SettingsCard;
    auto *warning = new ElidingLabel(u"Never save passwords, API keys, private financial data, or secrets here."_s);
    warning->setTextStyle(TextStyle::caption);
    warning->setTextColor(NamedColor::orange);
    card->addWidget(warning);

    m_draft = new QLineEdit;
    m_draft->setPlaceholderText(u"Example: I prefer short, direct answers"_s);
    m_draft->setAccessibleName(u"New memory"_s);
    m_draftPicker = new MemoryCategoryPicker;
    m_draftPicker->setFixedWidth(150);
    m_remember = new StyledButton(u"Remember"_s, {}, ButtonStyle::borderedProminent);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_draft, 1, Qt::AlignVCenter);
    row->addWidget(m_draftPicker, 0, Qt::AlignVCenter);
    row->addWidget(m_remember, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);

    connect(m_draftPicker, &MemoryCategoryPicker::picked, this,
            [this](UserMemoryEntry::Category category) { m_model.setMemoryCategoryDraft(category); });
    connect(m_remember, &StyledButton::clicked, this, [this] { m_model.rememberDraft(); });
    return card;
}

QWidget *MemoryTabView::searchCard()
{
    auto *card = new SettingsCard;
    card->addWidget(new SectionHeader(u"Session Search"_s,
                                      u"Search previous Tavro messages and continue from an old thread."_s));

    m_search = new QLineEdit;
    m_search->setPlaceholderText(u"Search previous chats"_s);
    m_search->setAccessibleName(u"Search previous chats"_s);
    m_searchButton = new StyledButton(u"Search"_s, u"magnifyingglass"_s, ButtonStyle::automatic);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_search, 1, Qt::AlignVCenter);
    row->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);

    // The title is left empty here because syncResults chooses it from the query.
    m_searchEmpty = new EmptyStateCard(
        u"clock.arrow.circlepath"_s, {},
        u"Tavro archives local chat text so you can find past decisions without saving everything as memory."_s);
    card->addWidget(m_searchEmpty);
    card->addWidget(m_resultList);

    // Typing only edits the query; a search runs on Return or the button.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_model.searchSessions(); });
    connect(m_searchButton, &StyledButton::clicked, this, [this] { m_model.searchSessions(); });
    return card;
}

void MemoryTabView::syncResults()
{
    const QList<SessionSearchResult> &results = m_model.sessionSearchResults();
    const bool empty = results.isEmpty();
    // Any character, white space too, means the user asked for something.
    m_searchEmpty->setTitle(m_model.sessionSearchQuery().isEmpty() ? u"Search your history"_s : u"No matches"_s);
    // The card and the list exclude each other: one result is enough to hide the card and show the
    // list.
    setVisibleIfChanged(m_searchEmpty, empty);
    setVisibleIfChanged(m_resultList, !empty);
    m_results.sync(results);
}

void MemoryTabView::syncMemories()
{
    const QList<UserMemoryEntry> &memories = m_model.memories();
    setVisibleIfChanged(m_noMemories, memories.isEmpty());
    // Each card gets the full list and filters it. A memory whose category changed leaves one card
    // and appears in another within this loop, as a new row with buffers filled afresh.
    for (MemoryCategoryCard *card : m_categoryCards)
        card->sync(memories);
}

MemoryCategoryCard *MemoryTabView::categoryCard(UserMemoryEntry::Category category) const
{
    // QList::value returns a null pointer for a position outside the list, so a category without a
    // card gives nullptr.
    return m_categoryCards.value(qsizetype(category));
}

MemoryEditorRow *MemoryTabView::editorRow(const QUuid &id) const
{
    // A memory has a single category, so at most one card holds its row and the first match is
    // enough.
    for (MemoryCategoryCard *card : m_categoryCards)
        if (MemoryEditorRow *row = card->row(id))
            return row;
    return nullptr;
}

} // namespace tavro
