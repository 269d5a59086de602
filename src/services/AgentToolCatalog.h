#pragma once

#include "models/AgentToolDescriptor.h"

#include <QList>

namespace tavro {

// The built-in agent tools, as the registry card shows them. Nothing is stored: the rows
// are rebuilt from the current setup whenever a permission, the provider or a connector
// changes.
class AgentToolCatalog {
public:
    // What the rows depend on.
    struct Setup {
        bool hasProvider = false;          // a provider key is saved and a model is chosen
        bool accessibilityReady = false;   // computer-control status begins with "Ready"
        bool screenRecordingReady = false; // screen-recording permission granted
        int mcpEnabledCount = 0;           // enabled MCP connector profiles
        int socialEnabledCount = 0;        // enabled messaging connector profiles
    };

    AgentToolCatalog() = delete;

    // Always the same ten tools in the same order (views key rows by id); only the
    // enabled flags, the statuses and the MCP row's risk follow the setup.
    static QList<AgentToolDescriptor> descriptors(const Setup &setup);
};

} // namespace tavro
