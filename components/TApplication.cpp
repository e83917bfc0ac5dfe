#include "TApplication.h"

#include "BellLog.h"
#include "TBitBtn.h"
#include "TForm.h"
#include "TMaskEdit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <fontconfig/fontconfig.h>

#include <cstdio>

TApplication* Application = nullptr;

namespace {

constexpr int HintHideMs = 2500;

// Hints come after the pointer rests half a second.
class TStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

TApplication::TApplication()
{
    Application = this;
}

TApplication::~TApplication()
{
    while (!m_forms.empty()) {
        TForm* form = m_forms.back();
        m_forms.pop_back();
        delete form;
    }
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    Title = base.isEmpty() ? base : base.left(1) + base.mid(1).toLower();
    QApplication::setQuitOnLastWindowClosed(false);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStyle(new TStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    RegisterFonts();
    QCoreApplication::instance()->installEventFilter(this);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A hint stays 2.5 seconds, or until the pointer leaves its control.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->toolTip().isEmpty()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, widget->rect(),
                               HintHideMs);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return !MayLeaveTimeField(qobject_cast<QWidget*>(watched), Qt::ClickFocus);
    if (event->type() == QEvent::Wheel)
        return !MayLeaveTimeField(qobject_cast<QWidget*>(watched), Qt::WheelFocus);
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The key goes to the control holding the focus, or to the window itself when none does.
    const QWidget* focus = QApplication::focusWidget();
    if (!widget || (focus ? widget != focus : !widget->isWindow()) ||
        qobject_cast<QAbstractButton*>(widget))
        return false;
    auto* form = dynamic_cast<TForm*>(widget->window());
    if (!form || !form->DefaultButton())
        return false;
    // A drive selector with its list dropped down keeps Enter to close the list.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->view()->isVisible())
        return false;
    // Enter from a control that is not a button acts on the window's default button.
    if (auto* field = dynamic_cast<TMaskEdit*>(widget); field && !field->CheckLeave())
        return true;
    if (!key->isAutoRepeat())
        form->DefaultButton()->Click();
    return true;
}

bool TApplication::MayLeaveTimeField(QWidget* target, Qt::FocusPolicy policy)
{
    // A failed check is taking the focus back: the press or turn that moved it is dropped.
    if (TMaskEdit::CheckPending())
        return false;
    TMaskEdit* field = TMaskEdit::Visiting();
    if (!field || !target || target->window() != field->window())
        return true;
    // The control that the press or turn gives the focus to, as the toolkit picks it.
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & policy) == policy)
            return w == field || field->CheckLeave();
        if (w->isWindow())
            break;
    }
    return true;
}

int TApplication::Run()
{
    if (TForm* main = MainForm())
        main->Show();
    if (m_terminated)
        return 0;
    return QCoreApplication::exec();
}

void TApplication::Terminate()
{
    m_terminated = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

QString TApplication::BoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& e)
{
    ShowErrorMessage(QString::fromUtf8(e.what()));
}

void TApplication::ShowErrorMessage(const QString& message)
{
    const QString text = BoxText(message);
    BellLog::Failure(text);
    if (ErrorBoxHook) {
        ErrorBoxHook(text);
        return;
    }
    // While a box is open the message is only logged.
    if (m_boxOpen)
        return;
    m_boxOpen = true;
    QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    m_boxOpen = false;
}

void TApplication::ShowErrorLater(const QString& message)
{
    QMetaObject::invokeMethod(
        this, [this, message] { ShowErrorMessage(message); }, Qt::QueuedConnection);
}

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
        else
            std::fprintf(stderr, "morvando: %s\n", e.what());
    }
}

void RegisterFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Stand-ins of similar shape for the faces the windows are designed with.
    // Tahoma comes from fonts-wine's own files, in a folder fontconfig does not scan; they are
    // handed to fontconfig before Qt first reads its font list, which costs less at start than
    // loading them as Qt application fonts.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont::insertSubstitution(QStringLiteral("Elephant"), QStringLiteral("GFS Didot"));
    QFont::insertSubstitution(QStringLiteral("Lucida Calligraphy"), QStringLiteral("Z003"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}
