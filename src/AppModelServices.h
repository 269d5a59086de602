/*
 * Groups the services the application model works with into one bundle of references. It owns none
 * of them and has no logic of its own.
 */
#pragma once

namespace tavro {

// Names are enough here because the struct holds only references. A source file that calls a
// service has to include that service's own header.
class AgentPlanner;
class AutomationService;
class BrowserUseService;
class ClipboardService;
class ComputerControlService;
class HttpClient;
class LaunchAtLoginService;
class LogStore;
class MCPConnectorService;
class MCPConnectorStore;
class MemoryStore;
class ModelDiscoveryService;
class NoteWriterService;
class PromptQueueStore;
class ProviderSettingsStore;
class RoutineService;
class RoutineStore;
class SessionArchiveStore;
class SocialConnectorService;
class SocialConnectorStore;
class SpeechInputService;
class SpeechOutputService;
class SubagentCoordinator;
class TaskHistoryStore;
class TaskRunnerService;
class TavroSkillMatcher;
class TavroSkillStore;
class VoiceSettingsStore;
class WebsiteBuilderService;

// The services the application model is built with, in the order the composition root
// makes them. Every one must outlive the model.
struct AppModelServices {
    // A reference has to be bound when the struct is built and cannot be pointed elsewhere later,
    // so no service can be left out and a built struct cannot be assigned to. An initializer
    // without member names must follow this order, so moving or adding a member means changing
    // such initializers as well.
    ProviderSettingsStore &settingsStore;
    VoiceSettingsStore &voiceSettingsStore;
    SpeechInputService &speechInput;
    SpeechOutputService &speechOutput;
    AutomationService &automation;
    AgentPlanner &planner;
    LogStore &logStore;
    TaskHistoryStore &taskHistoryStore;
    LaunchAtLoginService &launchAtLoginService;
    ModelDiscoveryService &modelDiscovery;
    MemoryStore &memoryStore;
    WebsiteBuilderService &websiteBuilder;
    ComputerControlService &computerControl;
    TaskRunnerService &taskRunner;
    BrowserUseService &browserUse;
    ClipboardService &clipboard;
    NoteWriterService &noteWriter;
    RoutineStore &routineStore;
    RoutineService &routineService;
    SubagentCoordinator &subagentCoordinator;
    MCPConnectorStore &mcpConnectorStore;
    MCPConnectorService &mcpConnectorService;
    PromptQueueStore &promptQueueStore;
    TavroSkillStore &skillStore;
    TavroSkillMatcher &skillMatcher;
    SessionArchiveStore &sessionArchiveStore;
    SocialConnectorStore &socialConnectorStore;
    SocialConnectorService &socialConnectorService;
    // The transport of the chat clients that the model makes for each request.
    HttpClient &http;
};

} // namespace tavro
