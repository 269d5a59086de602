#pragma once

#include "models/SessionSearchResult.h"
#include "models/UserMemoryEntry.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/memory/MemorySearchResultRow.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class QLineEdit;

namespace tavro {

class AppModel;
class EmptyStateCard;
class MemoryCategoryCard;
class MemoryCategoryPicker;
class MemoryEditorRow;
class ScreenFrame;
class StyledButton;

// Saving a memory by hand, searching past sessions and continuing from a result, and the
// saved memories by category with an editor row each. The add field, its category and the
// search field are the model's; only the editor rows keep buffers of their own.
class MemoryTabView : public QWidget {
    Q_OBJECT
public:
    explicit MemoryTabView(AppModel &model, QWidget *parent = nullptr);

    ScreenFrame *frame() const { return m_frame; }
    QLineEdit *draftField() const { return m_draft; }
    MemoryCategoryPicker *draftPicker() const { return m_draftPicker; }
    StyledButton *rememberButton() const { return m_remember; }
    QLineEdit *searchField() const { return m_search; }
    StyledButton *searchButton() const { return m_searchButton; }
    EmptyStateCard *searchEmptyCard() const { return m_searchEmpty; }
    MemorySearchResultRow *resultRow(const QUuid &id) const { return m_results.row(id); }
    QList<QUuid> shownResultIDs() const { return m_results.keys(); }
    EmptyStateCard *noMemoriesCard() const { return m_noMemories; }
    MemoryCategoryCard *categoryCard(UserMemoryEntry::Category category) const;
    // The editor row of a memory, in whichever category card it stands.
    MemoryEditorRow *editorRow(const QUuid &id) const;

private:
    QWidget *addCard();
    QWidget *searchCard();
    void syncResults();
    void syncMemories();

    AppModel &m_model;
    ScreenFrame *m_frame;
    QLineEdit *m_draft = nullptr;
    MemoryCategoryPicker *m_draftPicker = nullptr;
    StyledButton *m_remember = nullptr;
    QLineEdit *m_search = nullptr;
    StyledButton *m_searchButton = nullptr;
    EmptyStateCard *m_searchEmpty = nullptr;
    QWidget *m_resultList = nullptr;
    KeyedRows<SessionSearchResult, QUuid, MemorySearchResultRow> m_results;
    EmptyStateCard *m_noMemories = nullptr;
    QList<MemoryCategoryCard *> m_categoryCards;
};

} // namespace tavro
