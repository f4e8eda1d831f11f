#pragma once
// A text area's text as its lines: none for an empty area.

#include <QPlainTextEdit>
#include <QStringList>

namespace test_support {

inline QStringList linesOf(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

inline QStringList memoLines(const QPlainTextEdit& memo)
{
    return linesOf(memo.toPlainText());
}

} // namespace test_support
