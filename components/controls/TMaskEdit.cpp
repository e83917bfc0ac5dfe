#include "TMaskEdit.h"

#include "Colors.h"
#include "ControlHost.h"
#include "ControlProps.h"
#include "TimeEditModel.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

TMaskEdit::TMaskEdit(QWidget* parent, const TMaskEditProps& props)
    : QLineEdit(parent), m_model(std::make_unique<TimeEditModel>())
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    setMaxLength(8);
    QPalette pal = palette();
    if (props.color.isValid()) {
        pal.setColor(QPalette::Base, props.color);
        pal.setColor(QPalette::Disabled, QPalette::Base, props.color);
    }
    pal.setColor(QPalette::Active, QPalette::Text, props.font.qcolor());
    pal.setColor(QPalette::Inactive, QPalette::Text, props.font.qcolor());
    // A locked field draws its text in the desktop's disabled-text colour.
    pal.setColor(QPalette::Disabled, QPalette::Text, clGrayText());
    setPalette(pal);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_model->setText(QString::fromUtf8(props.text));
    SyncFromModel();
    setEnabled(props.enabled);
    setVisible(props.visible);
}

TMaskEdit::~TMaskEdit()
{
    if (s_visiting == this)
        s_visiting = nullptr;
    if (m_checking)
        --s_pending; // its focus-taking-back will not run
}

QString TMaskEdit::Text() const
{
    return m_model->text();
}

void TMaskEdit::SetText(const QString& value)
{
    m_model->setText(value);
    SyncFromModel();
}

bool TMaskEdit::Modified() const
{
    return m_model->modified();
}

void TMaskEdit::SyncFromModel()
{
    if (QLineEdit::text() != m_model->shown())
        QLineEdit::setText(m_model->shown());
    if (m_model->selectionLength() > 0) {
        const int start = m_model->selectionStart();
        const int len = m_model->selectionLength();
        if (m_model->cursor() == start)
            setSelection(start + len, -len);
        else
            setSelection(start, len);
    } else {
        setCursorPosition(m_model->cursor());
    }
}

void TMaskEdit::SyncCursorToModel()
{
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + selectedText().size();
        const bool cursorAtStart = cursorPosition() == start;
        m_model->setCursor(cursorAtStart ? end : start);
        m_model->setCursor(cursorAtStart ? start : end, true);
    } else {
        m_model->setCursor(cursorPosition());
    }
    SyncFromModel();
}

void TMaskEdit::Refused()
{
    QApplication::beep();
}

void TMaskEdit::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    bool accepted = true;
    bool handled = true;
    if (event->matches(QKeySequence::Paste)) {
        accepted = m_model->paste(QApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::SelectAll)) {
        m_model->selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else {
        switch (event->key()) {
        case Qt::Key_Left:
            m_model->moveLeft(shift);
            break;
        case Qt::Key_Right:
            m_model->moveRight(shift);
            break;
        case Qt::Key_Home:
            m_model->home(shift);
            break;
        case Qt::Key_End:
            m_model->end(shift);
            break;
        case Qt::Key_Backspace:
            accepted = m_model->backspace();
            break;
        case Qt::Key_Delete:
            accepted = m_model->deleteKey();
            break;
        case Qt::Key_Escape:
            if (!m_model->escape()) {
                handled = false; // nothing changed: Escape goes on to the window
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            handled = false;
            break;
        default:
            if (!event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
                for (const QChar c : event->text())
                    accepted = m_model->typeChar(c) && accepted;
            } else {
                handled = false;
            }
        }
    }
    if (!handled) {
        event->ignore();
        return;
    }
    event->accept();
    if (!accepted)
        Refused();
    SyncFromModel();
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    event->ignore();
}

void TMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The focus coming back from another window, a box or a popup, or taken back by a failed
    // check, continues the operator's visit; from another control of the window it is a new one.
    const bool comingBack = m_checking || event->reason() == Qt::ActiveWindowFocusReason ||
                            event->reason() == Qt::PopupFocusReason;
    if (!comingBack)
        m_model->leave();
    // Any other field's visit is over, unless its failed check is taking the focus back.
    if (s_visiting && s_visiting != this && !s_visiting->m_checking)
        s_visiting->Left();
    m_model->focusIn();
    s_visiting = this;
    SyncFromModel();
}

bool TMaskEdit::CheckLeave()
{
    if (m_checking)
        return false;
    try {
        m_model->checkLeave();
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        m_checking = true;
        ++s_pending;
        Refused();
        // The focus comes back to the field, the cursor on the first empty required position.
        QTimer::singleShot(0, this, [this, message] {
            setFocus(Qt::OtherFocusReason);
            SyncFromModel();
            if (ControlHost* host = ControlHost::Current())
                host->ShowErrorMessage(message);
            m_checking = false;
            --s_pending;
            // The desktop does not always hand the focus back when the box closes.
            if (isVisible())
                activateWindow();
            setFocus(Qt::OtherFocusReason);
            SyncFromModel();
        });
        return false;
    }
}

void TMaskEdit::Left()
{
    m_model->leave();
    if (s_visiting == this)
        s_visiting = nullptr;
}

void TMaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A box opened over the field, or the window deactivated, is no leaving of the field.
    if (m_checking || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Locked or hidden by the program, the field is left whatever it holds.
    if (!isEnabled() || !isVisible() || CheckLeave())
        Left();
}

void TMaskEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // Locked while its window is not the active one, the field gets no focus-out.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        Left();
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    SyncCursorToModel();
}

void TMaskEdit::mouseMoveEvent(QMouseEvent* event)
{
    QLineEdit::mouseMoveEvent(event);
    SyncCursorToModel();
}

bool TMaskEdit::event(QEvent* event)
{
    // Tab and Shift+Tab leave the field only when its check lets them.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !CheckLeave()) {
            event->accept();
            return true;
        }
    }
    // The overtype cursor: the field never offers Qt's own undo or drag editing.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
