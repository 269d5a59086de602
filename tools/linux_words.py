"""Linux words for the tables' texts of another desktop, shared by the table generators.

The tables name that desktop's things; on Linux those texts are false, so each text is
mended here as it is copied, and a text that still names one stops the generator.
"""
import re

# Whole texts: a cell that is exactly the key becomes the value.
WHOLE = {
    'Finder': 'File manager',
    'macOS Specialist': 'Linux Desktop Specialist',
    "You are Tavro Agent's macOS specialist. Focus on SwiftUI, permissions, app installation, Keychain, speech, "
    'Accessibility, and app lifecycle.':
        "You are Tavro Agent's Linux desktop specialist. Focus on Qt and GTK apps, permissions, packages, the "
        'keyring, speech, accessibility (AT-SPI), and app lifecycle.',
    # Words a request is matched against.
    'macos': 'linux',
    'keychain': 'keyring',
}

# Phrases inside a text, replaced in this order.
PHRASES = [
    ('macOS app launcher', 'desktop app launcher'),
    ('macOS input events', 'X11 input events'),
    ('macOS workspace', 'desktop workspace'),
    ('in Finder', 'in the file manager'),
    ('macOS/browser steps', 'desktop/browser steps'),
    ('macOS operator subagent', 'desktop operator subagent'),
    ('a normal Mac user', 'a normal desktop user'),
    ('Mac feel', 'desktop feel'),
    ('Mac app', 'desktop app'),
    ('Mac actions', 'desktop actions'),
    ('Mac Troubleshooting', 'Linux Troubleshooting'),
    ('Open Safari.', 'Open the web browser.'),
    ('control my mac', 'control my computer'),
    # Permissions: here the accessibility bus must be on, and screen capture needs an X11 session.
    ('grant Accessibility permission', 'turn on the accessibility bus'),
    ('grant Screen Recording permission', 'sign in to an X11 session'),
]

# As tests/support/OtherDesktopWords.h has them.
OTHER_DESKTOP = re.compile(r'\b(?i:macos|keychains?)\b|(?i:cmd\+)|\b(?:i?Macs?|MacBooks?|Finder|Safari|Option|Apple)\b'
                           r'|System Settings|Screen Recording|Speech Recognition|Accessibility permission'
                           r'|Login Items|Privacy & Security|[\u2318\u2325\u2303]')


def linux(text):
    text = WHOLE.get(text, text)
    for old, new in PHRASES:
        text = text.replace(old, new)
    found = OTHER_DESKTOP.search(text)
    if found:
        raise SystemExit('a text still names another desktop (%s): %s' % (found.group(0), text))
    return text
