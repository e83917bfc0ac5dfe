// Leaving a time field of the settings window: a changed field whose required digits are
// incomplete cannot be left by any path, and the operator's visit to a field survives other
// windows and error boxes coming and going.
#include "Activation.h"
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TMaskEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

const QString Invalid = QStringLiteral("Invalid input value.  Use escape key to abandon changes.");

void Click(QWidget* w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}
void ClickRow(QListWidget* list, int row)
{
    Click(list->viewport(), list->visualItemRect(list->item(row)).center());
}
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(Form4->windowHandle(), key, modifiers);
}
bool Focused(QWidget* w)
{
    return QApplication::focusWidget() == w;
}

// One way of leaving entry 5, and what it does when the field may be left.
struct LeavePath
{
    const char* name;
    void (*leave)();
    bool (*carriedOut)();
    friend void PrintTo(const LeavePath& p, std::ostream* os) { *os << p.name; }
};

const LeavePath Paths[] = {
    {"Tab", [] { Key(Qt::Key_Tab); }, [] { return Focused(Form4->Entry(6)); }},
    {"ShiftTab", [] { Key(Qt::Key_Backtab, Qt::ShiftModifier); },
     [] { return Focused(Form4->Entry(4)); }},
    {"ClickAnotherField",
     [] {
         Click(Form4->Entry(7), {6, 6});
     },
     [] { return Focused(Form4->Entry(7)); }},
    {"ClickOk", [] { Click(Form4->BitBtn3, Form4->BitBtn3->rect().center()); },
     [] { return !Form4->Visible() && !Form4->Entry(1)->Enabled(); }},
    // The press reaches the window before the desktop has made it active again.
    {"ClickOkInAnInactiveWindow",
     [] {
         ASSERT_TRUE(ActivateAnotherProgram());
         Click(Form4->BitBtn3, Form4->BitBtn3->rect().center());
         if (Form4->isVisible()) { // the desktop then activates it, if it is still shown
             ASSERT_TRUE(Activate(Form4));
         }
     },
     [] { return !Form4->Visible() && !Form4->Entry(1)->Enabled(); }},
    {"ClickTaxrirlash", [] { Click(Form4->BitBtn1, Form4->BitBtn1->rect().center()); },
     [] { return Focused(Form4->BitBtn1); }},
    {"ClickDriveSelector",
     [] { Click(Form4->DriveComboBox1, Form4->DriveComboBox1->rect().center()); },
     [] { return Form4->DriveComboBox1->view()->isVisible(); }},
    {"ClickDirectoryList", [] { ClickRow(Form4->DirectoryListBox1, 0); },
     [] {
         return Focused(Form4->DirectoryListBox1) && Form4->DirectoryListBox1->currentRow() == 0;
     }},
    {"ClickFileList", [] { ClickRow(Form4->FileListBox1, 0); },
     [] { return Focused(Form4->FileListBox1) && Form4->FileListBox1->ItemIndex() == 0; }},
    {"Enter", [] { Key(Qt::Key_Return); }, [] { return !Form4->Visible(); }},
};

class SettingsFieldTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile wav(dir.filePath(QStringLiteral("bell.wav")));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.close();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("more")));
        Form4->DirectoryListBox1->SetDirectory(dir.path());
        Form2->Show();
        Form2->Image1Click(nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(Activate(Form4));
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), Form4);
        Form4->BitBtn1Click(nullptr); // "Taxrirlash": the fields unlocked
    }
    void TearDown() override
    {
        Form4->DriveComboBox1->hidePopup();
        FormsFixture::TearDown();
    }

    // Clicks into entry 5 ("09:40:00") and types over its first digits: "09:15:00" complete,
    // "09:_0:00" with a required digit emptied.
    TMaskEdit* Edit(bool complete)
    {
        TMaskEdit* field = Form4->Entry(5);
        Click(field, {6, 6});
        Key(Qt::Key_Home);
        Key(Qt::Key_0);
        Key(Qt::Key_9);
        if (complete) {
            Key(Qt::Key_1);
            Key(Qt::Key_5);
        } else {
            Key(Qt::Key_Delete);
        }
        return field;
    }

    QTemporaryDir dir;
};

class LeaveFieldTest : public SettingsFieldTest,
                       public ::testing::WithParamInterface<std::tuple<LeavePath, bool>>
{
};

} // namespace

TEST_P(LeaveFieldTest, AnIncompleteChangedFieldCannotBeLeft)
{
    const auto& [path, complete] = GetParam();
    TMaskEdit* field = Edit(complete);
    path.leave();
    QApplication::processEvents();
    if (complete) {
        EXPECT_TRUE(path.carriedOut());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(field->Text(), QStringLiteral("09:15:00"));
        return;
    }
    EXPECT_FALSE(path.carriedOut());
    EXPECT_EQ(errors, QStringList{Invalid});
    EXPECT_TRUE(Focused(field)) << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_EQ(field->cursorPosition(), 3); // on the emptied digit
    EXPECT_TRUE(Form4->Visible());
    EXPECT_TRUE(field->Enabled());
    EXPECT_EQ(field->Text(), QStringLiteral("09: 0:00"));

    // Escape abandons the change, and the same path then leaves the field.
    Key(Qt::Key_Escape);
    EXPECT_EQ(field->Text(), QStringLiteral("09:40:00"));
    path.leave();
    QApplication::processEvents();
    EXPECT_TRUE(path.carriedOut());
    EXPECT_EQ(errors.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, LeaveFieldTest,
                         ::testing::Combine(::testing::ValuesIn(Paths), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Complete" : "Incomplete");
                         });

namespace {

// Something that takes the desktop's focus from the settings window for a while and gives it
// back; none of it is the operator leaving the field.
struct Interruption
{
    const char* name;
    void (*run)(TApplication* app);
    friend void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }
};

const Interruption Interruptions[] = {
    {"WindowDeactivated", [](TApplication*) { ASSERT_TRUE(ActivateAnotherProgram()); }},
    {"AnotherWindowComesAndGoes",
     [](TApplication*) {
         Form3->Show();
         QApplication::processEvents();
         ASSERT_TRUE(Activate(Form3));
         Form3->Close();
     }},
    {"ErrorBoxOfAnotherWindow",
     [](TApplication* app) {
         const auto hook = app->ErrorBoxHook;
         app->ErrorBoxHook = nullptr;
         // Closes the box once it is on screen, after it has taken the focus.
         QTimer closer;
         closer.setInterval(10);
         QObject::connect(&closer, &QTimer::timeout, &closer, [&closer] {
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 if (w->objectName() == QStringLiteral("ErrorBox") && w->isVisible()) {
                     closer.stop(); // the wait below runs the event loop: no second round
                     EXPECT_TRUE(Activate(w));
                     EXPECT_FALSE(Form4->Entry(5)->hasFocus());
                     w->close();
                 }
             }
         });
         closer.start();
         app->ShowErrorMessage(QStringLiteral("The sound server of the desktop is not running"));
         app->ErrorBoxHook = hook;
     }},
};

class InterruptedVisitTest : public SettingsFieldTest,
                             public ::testing::WithParamInterface<Interruption>
{
protected:
    // The interruption, then the settings window active again.
    void Interrupt()
    {
        GetParam().run(app);
        QApplication::processEvents();
        ASSERT_TRUE(Activate(Form4));
    }
};

} // namespace

TEST_P(InterruptedVisitTest, TheChangeStillCountsAndEscapeStillRestores)
{
    TMaskEdit* field = Edit(false);
    Interrupt();
    ASSERT_TRUE(Focused(field));
    EXPECT_TRUE(field->Modified());

    Key(Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(errors, QStringList{Invalid});
    EXPECT_TRUE(Focused(field));

    Interrupt();
    Key(Qt::Key_Escape);
    EXPECT_EQ(field->Text(), QStringLiteral("09:40:00"));
    Key(Qt::Key_Tab);
    EXPECT_TRUE(Focused(Form4->Entry(6)));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, InterruptedVisitTest, ::testing::ValuesIn(Interruptions),
                         [](const auto& info) { return std::string(info.param.name); });
