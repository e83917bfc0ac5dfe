/*
 * Edits a fixed eight-character time text in place, so a key overwrites or blanks positions but
 * never changes the length. Digits, erasing keys and pastes first blank any marking through
 * clearSelection, and m_modified is set only when a character really differs. The cursor is an
 * index from 0 to Length that skips separators, and the marking is the span between it and
 * m_anchor. A visit runs from focusIn, which saves the text that escape restores, to leave;
 * checkLeave may throw and does not end the visit itself.
 */
#include "TimeEditModel.h"

#include "Errors.h"
#include "TimeText.h"

#include <algorithm>
#include <cstdlib>

using TimeText::Blank;
using TimeText::Length;

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// An empty value is fitted to "__:__:__". m_focusText copies m_text, so m_text must stay declared
// before it.
TimeEditModel::TimeEditModel(QChar separator)
    : m_separator(separator), m_text(TimeText::Fit(QString(), separator)), m_focusText(m_text)
{
}

void TimeEditModel::setText(const QString& value)
{
    m_text = TimeText::Fit(value, m_separator);
    // The text for Escape is replaced too, so after a call during a visit escape goes back to this
    // value, not to the older one.
    m_focusText = m_text;
    m_modified = false;
    m_cursor = 0;
    m_anchor = 0;
}

QString TimeEditModel::text() const
{
    return TimeText::Read(m_text);
}

int TimeEditModel::selectionStart() const
{
    return std::min(m_cursor, m_anchor);
}

int TimeEditModel::selectionLength() const
{
    return std::abs(m_cursor - m_anchor);
}

void TimeEditModel::setCursor(int position, bool extend)
{
    // Length is a valid cursor, behind the last digit. A request for position 2 lands on 3.
    m_cursor = digitAtOrAfter(std::clamp(position, 0, Length));
    if (!extend)
        m_anchor = m_cursor;
}

void TimeEditModel::selectAll()
{
    m_anchor = 0;
    m_cursor = Length;
}

void TimeEditModel::moveLeft(bool extend)
{
    // setCursor cannot serve here because it skips forward: from 3 it would turn 2 back into 3.
    int p = m_cursor - 1;
    while (p > 0 && !TimeText::IsDigitPosition(p))
        --p;
    m_cursor = std::max(p, 0);
    if (!extend)
        m_anchor = m_cursor;
}

void TimeEditModel::moveRight(bool extend)
{
    setCursor(m_cursor + 1, extend);
}

void TimeEditModel::home(bool extend)
{
    setCursor(0, extend);
}

void TimeEditModel::end(bool extend)
{
    setCursor(Length, extend);
}

bool TimeEditModel::typeChar(QChar c)
{
    if (IsAsciiDigit(c)) {
        // With everything marked, '8' blanks the field, moves the cursor to 0 and leaves
        // "8_:__:__".
        clearSelection();
        if (m_cursor >= Length)
            return false;
        if (m_text.at(m_cursor) != c) {
            m_text[m_cursor] = c;
            m_modified = true;
        }
        setCursor(m_cursor + 1);
        return true;
    }
    if (c == m_separator) {
        // Jumps to the part after the next separator; the seconds have none to jump to.
        for (int p = m_cursor; p < Length; ++p) {
            if (!TimeText::IsDigitPosition(p)) {
                // From 0 or 1 this goes to 3; from 6 on the key is refused.
                setCursor(p + 1);
                return true;
            }
        }
    }
    return false;
}

bool TimeEditModel::backspace()
{
    if (clearSelection())
        return true;
    // From 3 this passes the separator at 2 and blanks position 1.
    int p = m_cursor - 1;
    while (p >= 0 && !TimeText::IsDigitPosition(p))
        --p;
    if (p < 0)
        return false;
    if (m_text.at(p) != Blank) {
        m_text[p] = Blank;
        m_modified = true;
    }
    setCursor(p);
    return true;
}

bool TimeEditModel::deleteKey()
{
    if (clearSelection())
        return true;
    if (m_cursor >= Length)
        return false;
    if (m_text.at(m_cursor) != Blank) {
        m_text[m_cursor] = Blank;
        m_modified = true;
    }
    return true;
}

bool TimeEditModel::paste(const QString& clip)
{
    clearSelection();
    // Each clipboard character takes the next position: a digit position keeps a digit and is
    // left empty by anything else; a separator position is passed by a separator character,
    // while any other character passes it and lands on the digit position behind.
    bool allPlaced = !clip.isEmpty();
    int p = m_cursor;
    for (const QChar c : clip) {
        if (p >= Length) {
            allPlaced = false;
            break;
        }
        if (!TimeText::IsDigitPosition(p)) {
            // The step leads from 2 to 3 or from 5 to 6, so the index below stays inside the text.
            // Pasting "8:15" into an empty field at 0 gives "8_:15:__" and false: the ':' meets
            // digit position 1 and blanks it, then '1' passes position 2.
            ++p;
            if (c == m_separator)
                continue;
        }
        const QChar shown = IsAsciiDigit(c) ? c : Blank;
        if (shown != c)
            allPlaced = false;
        if (m_text.at(p) != shown) {
            m_text[p] = shown;
            m_modified = true;
        }
        ++p;
    }
    setCursor(p);
    return allPlaced;
}

bool TimeEditModel::escape()
{
    if (!m_modified)
        return false;
    m_text = m_focusText;
    m_modified = false;
    setCursor(0);
    return true;
}

void TimeEditModel::focusIn()
{
    // Saving again within a visit would make escape restore a half-edited text.
    if (m_visiting)
        return;
    m_visiting = true;
    m_focusText = m_text;
    m_modified = false;
}

void TimeEditModel::leave()
{
    m_visiting = false;
}

void TimeEditModel::checkLeave()
{
    // An unchanged text may be left even when incomplete, for example an empty field.
    if (!m_modified)
        return;
    const int empty = TimeText::FirstEmptyRequired(m_text);
    if (empty < 0)
        return;
    // The cursor must be placed before the throw, which ends the method.
    setCursor(empty);
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

int TimeEditModel::digitAtOrAfter(int p) const
{
    while (p < Length && !TimeText::IsDigitPosition(p))
        ++p;
    return std::min(p, Length);
}

void TimeEditModel::collapseSelection()
{
    m_anchor = m_cursor;
}

bool TimeEditModel::clearSelection()
{
    if (m_cursor == m_anchor)
        return false;
    const int from = selectionStart();
    const int to = from + selectionLength();
    for (int p = from; p < to; ++p) {
        if (TimeText::IsDigitPosition(p) && m_text.at(p) != Blank) {
            m_text[p] = Blank;
            m_modified = true;
        }
    }
    m_cursor = digitAtOrAfter(from);
    collapseSelection();
    // True means there was a marking, even if it held only blanks; backspace and deleteKey then
    // erase nothing further.
    return true;
}
