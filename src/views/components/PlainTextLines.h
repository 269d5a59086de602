#pragma once

class QPlainTextEdit;

namespace tavro {

// Lines of a plain text field as wrapped at its width, at least one.
int visualLineCount(const QPlainTextEdit &field);

// The height that shows the field's first `maxLines` lines as laid out (one line when
// empty), margins included, so that many lines never scroll by a pixel.
int heightForFirstLines(const QPlainTextEdit &field, int maxLines);

} // namespace tavro
