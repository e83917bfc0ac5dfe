#pragma once

#include <QString>

// The typing rules of a time field, with no widget: overtype, the cursor never on a separator,
// the separator key jumps, refused keys beep. Positions are 0-based indexes into the shown text.
class TimeEditModel
{
public:
    explicit TimeEditModel(QChar separator = QLatin1Char(':'));

    // Replaces the text (fitted) and forgets any change; the cursor goes to the first digit.
    void setText(const QString& value);
    const QString& shown() const { return m_text; }
    QString text() const; // the read form, '_' as ' '

    int cursor() const { return m_cursor; }
    int selectionStart() const;
    int selectionLength() const;
    bool modified() const { return m_modified; }

    // Cursor moves; with extend, the range between the anchor and the cursor is marked.
    void setCursor(int position, bool extend = false);
    void selectAll();
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void home(bool extend = false);
    void end(bool extend = false);

    // Each returns false when the key is refused (the field beeps).
    bool typeChar(QChar c);
    bool backspace();
    bool deleteKey();
    // Lays the clipboard over the field from the cursor (or the marking) on; false when a
    // character was refused (its digit position stays empty) or found no place before the end.
    bool paste(const QString& clip);
    // Escape: in a field changed during the operator's visit, gives back the text it held when
    // the visit began.
    bool escape();

    // The field got the focus. A visit begins unless one is still going on (the focus only went
    // to another window or a box for a while): the text is remembered for Escape and the
    // changed mark cleared.
    void focusIn();
    // The operator has left the field: the visit is over, the next focusIn begins a new one.
    void leave();
    bool visiting() const { return m_visiting; }
    // The field is about to lose the focus: a changed, incomplete text raises EDBEditError and
    // puts the cursor on the first empty required position.
    void checkLeave();

private:
    // The digit position at or after p (skipping separators); Length when none.
    int digitAtOrAfter(int p) const;
    void collapseSelection();
    bool clearSelection();

    QChar m_separator;
    QString m_text;
    QString m_focusText;
    int m_cursor = 0;
    int m_anchor = 0;
    bool m_modified = false;
    bool m_visiting = false;
};
