/*
 * Sets up the program-wide style, fonts and event filters, runs the event loop and owns the
 * windows. Initialize needs an existing QCoreApplication, on which it installs the filters.
 */
#include "TApplication.h"

#include "Fonts.h"
#include "TForm.h"
#include "TStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

TApplication* Application = nullptr;

TApplication::TApplication()
{
    Application = this;
    ControlHost::Install(this);
}

TApplication::~TApplication()
{
    while (!m_forms.empty()) {
        TForm* form = m_forms.back();
        // Taken off the list before deletion, so Forms and MainForm do not offer a window being
        // destroyed.
        m_forms.pop_back();
        delete form;
    }
    ControlHost::Uninstall(this);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    Title = base.isEmpty() ? base : base.left(1) + base.mid(1).toLower();
    QApplication::setQuitOnLastWindowClosed(false);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStyle(new TStyle);
    RegisterFonts();
    QCoreApplication::instance()->installEventFilter(&m_enterRouting);
    // Qt calls the filter installed last first, so the time field guard sees events before Enter
    // routing.
    QCoreApplication::instance()->installEventFilter(&m_timeFieldGuard);
}

int TApplication::Run()
{
    if (TForm* main = MainForm())
        main->Show();
    // Terminate may be called while the main form is being shown, before the event loop exists.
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

void TApplication::ShowException(const std::exception& e)
{
    ShowErrorMessage(QString::fromUtf8(e.what()));
}
