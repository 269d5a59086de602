#pragma once

#include "models/SessionSearchResult.h"
#include "views/components/InnerTile.h"

namespace tavro {

class ElidingLabel;
class StyledButton;
class SymbolView;

// One hit of the session search: who spoke, the snippet, when, and the button that
// continues the conversation from it. The button only signals; the tab calls the model.
class MemorySearchResultRow : public InnerTile {
    Q_OBJECT
public:
    explicit MemorySearchResultRow(const SessionSearchResult &result, QWidget *parent = nullptr);

    void setResult(const SessionSearchResult &result);
    const SessionSearchResult &result() const { return m_result; }

    // "You" with a person for the user's messages, "Tavro" with the globe for the rest.
    static QString speaker(ChatMessage::Role role);
    static QString speakerSymbol(ChatMessage::Role role);

    SymbolView *iconView() const { return m_icon; }
    ElidingLabel *speakerLabel() const { return m_speaker; }
    ElidingLabel *snippetLabel() const { return m_snippet; }
    ElidingLabel *dateLabel() const { return m_date; }
    StyledButton *continueButton() const { return m_continue; }

Q_SIGNALS:
    void continueRequested(const tavro::SessionSearchResult &result);

private:
    SessionSearchResult m_result;
    SymbolView *m_icon;
    ElidingLabel *m_speaker;
    ElidingLabel *m_snippet;
    ElidingLabel *m_date;
    StyledButton *m_continue;
};

} // namespace tavro
