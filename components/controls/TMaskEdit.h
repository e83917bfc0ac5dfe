#pragma once

#include "TFont.h"

#include <QLineEdit>

#include <memory>

class TimeEditModel;

struct TMaskEditProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    const char* text = "";
    TFont font = {};
    QColor color = QColor(); // background; invalid: the system's window colour
    bool enabled = true;
    bool visible = true;
};

// A time field: the eight-character time-of-day text, typed by the rules of the edit model.
class TMaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    TMaskEdit(QWidget* parent, const TMaskEditProps& props);
    ~TMaskEdit() override;
    Q_DISABLE_COPY_MOVE(TMaskEdit)

    // The text as read: empty positions as blanks.
    QString Text() const;
    // Fits a text in, as the field shows it.
    void SetText(const QString& value);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    bool Modified() const;

    const TimeEditModel& Model() const { return *m_model; }

    // The completeness check on leaving a changed field: false when the text is incomplete, in
    // which case the field beeps, shows the error box and takes the focus back.
    bool CheckLeave();
    // True while a failed check is taking the focus back: a click that moved the focus away
    // is then not carried out.
    static bool CheckPending() { return s_pending > 0; }
    // The field the operator is visiting: it had the focus last and has not been left, although
    // its window may have lost the desktop's focus for a while. Null when there is none.
    static TMaskEdit* Visiting() { return s_visiting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SyncFromModel();
    void SyncCursorToModel();
    void Refused();
    void Left();

    std::unique_ptr<TimeEditModel> m_model;
    bool m_checking = false;
    static inline int s_pending = 0;
    static inline TMaskEdit* s_visiting = nullptr;
};
