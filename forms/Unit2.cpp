/*
 * Builds the bell window and drives the bells from it. Timer1 writes the time each second into a
 * label and into the hidden MaskEdit1; once the start button has enabled Timer2, each of its ticks
 * gives that field and Form4's entries to the scheduler and acts on the result. A tick settles the
 * cue readied earlier, logs jumps and passed bells, plays what is due, then readies what is
 * coming, and that order matters. Bells that played wait in m_lines until the player reports when
 * they were heard. Form4 must exist before the first timer fires, because the handlers use it
 * unchecked.
 */
#include "Unit2.h"

#include "BellLog.h"
#include "Clock.h"
#include "Colors.h"
#include "ControlProps.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TPanel.h"
#include "TTimer.h"
#include "TimeFormat.h"
#include "Timetable.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"

TForm2* Form2 = nullptr;

namespace {

const TFont BigRed{.name = "Comic Sans MS", .height = 29, .bold = true, .color = clRed};
const TFont ButtonFont{.name = "Comic Sans MS", .height = 21, .bold = true, .color = clGreen};

// The look shared by the window's painted frames: a flat edge, a raised bevel, a border in
// the panel's colour and a lowered bevel.
TPanelProps FramedPanel(TPanelProps props)
{
    // The argument is a copy, so the caller's name, place and colour pass through while these six
    // fields are overwritten whatever the caller set.
    props.paintsColor = true;
    props.edge = TPanelEdge::Flat;
    props.bevelOuter = TBevel::Raised;
    props.bevelInner = TBevel::Lowered;
    props.bevelWidth = 2;
    props.borderWidth = 3;
    return props;
}

// The clock and the scheduler tick just after the turn of the second, the scheduler last.
constexpr int ClockTickOffsetMs = 1;
// The 2 ms after Timer1 let MaskEdit1 take the new second before Timer2 reads it. With the two
// offsets swapped, each scheduler tick would find the field a second old and have to refresh it
// itself.
constexpr int SchedulerTickOffsetMs = 3;

// The phase that both aligned timers are given, 0 to 999. It reads the same Now() as the captions
// and the scheduler, so ticks are placed against the very clock they are compared with: at
// 08:30:00.250 it gives 250, and the next turn is 750 ms away.
int MsecOfSecond()
{
    return Now().time().msec();
}

} // namespace

// Controls are made parent first, since each takes its parent in its constructor. MediaPlayer1 has
// to precede m_bells, which keeps a reference to it.
TForm2::TForm2(QWidget* owner, IMultimediaService* sound, ISleepInhibitor* inhibitor,
               const IClockSync* clockSync)
    : TForm(owner, {.name = "Form2",
                    .caption = "",
                    .clientWidth = 471,
                    .clientHeight = 245,
                    .borderStyle = TBorderStyle::Fixed}),
      m_machine(inhibitor, clockSync)
{
    Panel3 = new TPanel(
        this, FramedPanel({.name = "Panel3", .align = TAlign::Client, .color = clSkyBlue}));
    Label3 = new TLabel(
        Panel3, {.name = "Label3",
                 .left = 65,
                 .top = 27,
                 .width = 250,
                 .height = 38,
                 .caption = "Morvandoni sozlang!",
                 .font = {.name = "Comic Sans MS", .height = 27, .bold = true, .color = clRed}});
    // Disabled at first, so Timer2 cannot be started from here until the entries' side of the
    // program enables the button.
    BitBtn3 = new TBitBtn(Panel3, {.name = "BitBtn3",
                                   .left = 16,
                                   .top = 142,
                                   .width = 145,
                                   .height = 41,
                                   .kind = TBitBtnKind::OK,
                                   .caption = "Boshlash",
                                   .font = ButtonFont,
                                   .enabled = false,
                                   .cursor = TCursor::HandPoint,
                                   .onClick = On(this, &TForm2::BitBtn3Click)});
    Panel2 = new TPanel(Panel3, FramedPanel({.name = "Panel2",
                                             .left = 16,
                                             .top = 79,
                                             .width = 173,
                                             .height = 57,
                                             .color = clLime}));
    Label1 = new TLabel(Panel2, {.name = "Label1",
                                 .left = 7,
                                 .top = 7,
                                 .width = 155,
                                 .height = 39,
                                 .caption = " ",
                                 .font = BigRed,
                                 .autoSize = false});
    BitBtn1 = new TBitBtn(Panel3, {.name = "BitBtn1",
                                   .left = 16,
                                   .top = 189,
                                   .width = 145,
                                   .height = 41,
                                   .kind = TBitBtnKind::Ignore,
                                   .caption = "Chiqish",
                                   .font = ButtonFont,
                                   .cursor = TCursor::HandPoint,
                                   .onClick = On(this, &TForm2::BitBtn1Click)});
    Panel4 = new TPanel(Panel3, FramedPanel({.name = "Panel4",
                                             .left = 195,
                                             .top = 79,
                                             .width = 175,
                                             .height = 57,
                                             .color = clLime}));
    Label2 = new TLabel(Panel4, {.name = "Label2",
                                 .left = 7,
                                 .top = 7,
                                 .width = 157,
                                 .height = 39,
                                 .caption = "Morvando",
                                 .font = BigRed,
                                 .autoSize = false});
    Panel6 = new TPanel(Panel3, {.name = "Panel6",
                                 .left = 391,
                                 .top = 11,
                                 .width = 49,
                                 .height = 20,
                                 .caption = "HELP",
                                 .font = {.name = "Tahoma", .height = 11},
                                 .color = clSilver,
                                 .paintsColor = true,
                                 .cursor = TCursor::HandPoint,
                                 .hint = "Dasturchi haqida ma'lumot",
                                 .onClick = On(this, &TForm2::Panel6Click)});
    Panel7 =
        new TPanel(Panel3, {.name = "Panel7", .left = 390, .top = 37, .width = 50, .height = 54});
    Image1 = new TImage(Panel7, {.name = "Image1",
                                 .left = 1,
                                 .top = 1,
                                 .width = 48,
                                 .height = 52,
                                 .cursor = TCursor::HandPoint,
                                 .hint = "Ridirovani sozlash",
                                 .onClick = On(this, &TForm2::Image1Click)});
    Image1->SetPicture(QImage(QStringLiteral(":/icons/tools-48.png")));
    Panel5 = new TPanel(Panel3, {.name = "Panel5",
                                 .left = 361,
                                 .top = 11,
                                 .width = 24,
                                 .height = 20,
                                 .caption = "-",
                                 .font = {.name = "Elephant", .height = 21, .color = clWhite},
                                 .color = clRed,
                                 .paintsColor = true,
                                 .cursor = TCursor::HandPoint,
                                 .hint = "Svernut",
                                 .onClick = On(this, &TForm2::Panel5Click)});
    // Never shown: this is the clock field the scheduler reads, kept in 24-hour form whatever
    // format Label1 uses. It holds no time until Timer1Timer first runs.
    MaskEdit1 = new TMaskEdit(Panel3, {.name = "MaskEdit1",
                                       .left = 195,
                                       .top = 142,
                                       .width = 120,
                                       .height = 21,
                                       .text = "  :  :  ",
                                       .visible = false});
    MediaPlayer1 = new TMediaPlayer(this, sound);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    // This tells the user of a failure, while OnPlayFailed below puts the same event into the bell
    // log. A message that arrives when there is no Application is dropped.
    MediaPlayer1->OnPlayError = [](const QString& message) {
        if (Application)
            Application->ShowErrorLater(message);
    };
    // The entries are read from Form4 at each call, not captured here, so an edit made after a cue
    // was readied is seen by its last check and can still withdraw it.
    m_bells = std::make_unique<BellCue>(*MediaPlayer1, [](int second) {
        return BellScheduler::DueAt(
            second, [](int n) { return Form4->Entry(n)->Text(); }, FormatSettings());
    });
    MediaPlayer1->OnHeard = [this](MciHeardAt at) { m_lines.Heard(at); };
    MediaPlayer1->OnPlayFailed = [this](const QString& why) { m_lines.PlayFailed(why); };

    Timer1 = new TTimer(this, {.name = "Timer1",
                               .interval = 1000,
                               .enabled = true,
                               .onTimer = On(this, &TForm2::Timer1Timer)});
    // Stays off until BitBtn3Click: the clock runs from the start, but no bell is played or
    // readied before then.
    Timer2 = new TTimer(this, {.name = "Timer2",
                               .interval = 1000,
                               .enabled = false,
                               .onTimer = On(this, &TForm2::Timer2Timer)});
    // Timer4 and Timer5 form one blinker and hand over to each other, so just one of them may
    // start enabled.
    Timer4 = new TTimer(this, {.name = "Timer4",
                               .interval = 800,
                               .enabled = true,
                               .onTimer = On(this, &TForm2::Timer4Timer)});
    Timer5 = new TTimer(this, {.name = "Timer5",
                               .interval = 800,
                               .enabled = false,
                               .onTimer = On(this, &TForm2::Timer5Timer)});
    SetTabOrder({BitBtn3, BitBtn1});
    Timer1->AlignToSecond(ClockTickOffsetMs, MsecOfSecond);
    Timer2->AlignToSecond(SchedulerTickOffsetMs, MsecOfSecond);
}

// Form1 is made visible before this window closes, so a window is still showing when Form2 goes.
// Form1 is closed last, being the application's main form.
void TForm2::BitBtn1Click(TObject* /*Sender*/)
{
    Form1->SetVisible(true);
    Close();
    Form1->Close();
}

// Hiding this window stops no timer. Bells go on ringing while Form4 is open, and changed entries
// count from the next tick.
void TForm2::Image1Click(TObject* /*Sender*/)
{
    Form4->Show();
    SetVisible(false);
}

void TForm2::Panel5Click(TObject* /*Sender*/)
{
    SetWindowState(TWindowState::Minimized);
}

void TForm2::Panel6Click(TObject* /*Sender*/)
{
    Form3->Show();
}

void TForm2::Timer1Timer(TObject* /*Sender*/)
{
    Label1->SetCaption(QStringLiteral(" ") + TimeToStr(Now()));
    MaskEdit1->SetText(TimeToStr24(Now()));
}

void TForm2::BitBtn3Click(TObject* /*Sender*/)
{
    // A second start through the button is ruled out here; nothing in the handlers below turns the
    // button on again or Timer2 off.
    BitBtn3->SetEnabled(false);
    Timer2->SetEnabled(true);
    Label2->SetCaption(QStringLiteral("Dars"));
    m_machine.BellsStarted();
    // A muted or silent output is told once, when the sound server has answered; the bells
    // start meanwhile.
    MediaPlayer1->CheckOutput([](const SoundOutput& output) {
        // The answer comes later, so the callback captures nothing of this window and uses only
        // the global Application. An empty warning means there is nothing to tell.
        if (const QString warning = OutputWarning(output.state); !warning.isEmpty() && Application)
            Application->ShowErrorLater(warning);
    });
}

void TForm2::Timer2Timer(TObject* /*Sender*/)
{
    // The entries are compared with the clock field, whose own tick comes just before this one.
    // When the window thread was held up both are due at once, and they have been seen to come
    // the other way round: the field, still on the second before, is brought up to date first,
    // or that second's bells would wait a whole second for the next tick.
    if (MaskEdit1->Text() != TimeToStr24(Now()))
        Timer1Timer(Timer1);
    const QDateTime now = Now();
    std::optional<std::int64_t> elapsed;
    // The first tick has no predecessor and passes no elapsed time. Later ones pass the wall
    // clock's whole seconds since the last tick: from 08:29:58.003 to 08:30:01.003 gives 3, and a
    // clock set back gives a negative number.
    if (m_schedulerTickAt)
        elapsed = m_schedulerTickAt->secsTo(now);
    m_schedulerTickAt = now;
    const BellScheduler::Tick tick = m_scheduler.tick(
        MaskEdit1->Text(), [](int n) { return Form4->Entry(n)->Text(); }, FormatSettings(),
        elapsed);
    for (const QString& error : tick.errors)
        Application->ShowErrorLater(error);
    // A bell readied for a second this tick passed by is let go first; one that had already
    // sounded is not also logged as passed over.
    const std::optional<std::pair<int, int>> rangAhead = m_bells->Settle(tick);
    if (tick.jump)
        BellLog::ClockJump(tick.jump->from, tick.jump->to, tick.jump->seconds);
    // An empty rangAhead equals no pair, so every missed bell is then logged. If entry 5 rang
    // ahead for 08:30:00 (30600), only the pair (5, 30600) is skipped; another entry missed at
    // that second still gets its line.
    for (std::size_t i = 0; i < tick.missed.size(); ++i)
        if (rangAhead != std::pair(tick.missed[i], tick.missedSecond[i]))
            BellLog::Missed(tick.missed[i], tick.missedSecond[i]);
    // Suppose two entries are due together in silence. The first finds nothing playing and starts
    // the sound; the second finds it playing, but this flag keeps afterPlaying false, so both
    // lines can take the one heard report.
    bool playedThisTick = false;
    for (std::size_t i = 0; i < tick.rang.size(); ++i) {
        const int n = tick.rang[i];
        // Taken before Play, so the logged time of the call leaves out however long Play itself
        // takes.
        const QTime called = Now().time();
        // Play lets a sound that still plays play on: this bell is then not heard, unless that
        // sound is the one an entry of the same second has just started.
        const bool afterPlaying = MediaPlayer1->Playing() && !playedThisTick;
        MediaPlayer1->Play();
        playedThisTick = playedThisTick || MediaPlayer1->Error() == MciOk;
        // Error() is that of the Play just made. A success only opens a line that waits for the
        // heard report; a failure will get no report, so it is logged at once.
        if (MediaPlayer1->Error() == MciOk)
            m_lines.Rung(n, tick.rangSecond[i], called, OutputNote(MediaPlayer1->Output()),
                         afterPlaying);
        else
            BellLog::NotRung(n, tick.rangSecond[i], MediaPlayer1->Error());
        // Entries are numbered from 1 and the timetable is indexed from 0. The caption follows the
        // timetable even when the sound failed, and with several bells in one tick the last one
        // decides it.
        const bool start = Timetable()[static_cast<std::size_t>(n - 1)].kind == EntryKind::Start;
        Label2->SetCaption(start ? QStringLiteral("Dars") : QStringLiteral("Morvando"));
    }
    // Comes after the plays, because a bell rung now takes the player from a cue readied for
    // later, and Ticked readies that cue again. The time is read afresh: had the plays run into
    // the next second, it would no longer fit tick.nextSecond and no new cue would be readied at
    // this tick.
    m_bells->Ticked(tick, Now().time());
    // With ticks a second apart and a wait of 1500 ms, a bell that gets no report is still waiting
    // at the next tick and is written off at the one after.
    m_lines.Expire();
    m_machine.Tick();
}

// To be called once the new sound's preview has started. Called earlier, the preview's play could
// take up the readied cue and wait for the bell's second. Without a cue it does nothing.
void TForm2::SoundChosen()
{
    // A bell readied on the sound that was closed is readied on this one.
    m_bells->Reopened();
}

// The showing half of the blink: labels appear about 800 ms after the start, Timer5 hides them
// near 1600 ms, and this runs again near 2400 ms. Form4's labels are switched here too, so both
// windows blink in step.
void TForm2::Timer4Timer(TObject* /*Sender*/)
{
    Form4->Label5->setVisible(true);
    Label3->setVisible(true);
    Form4->Label1->setVisible(true);
    Timer5->SetEnabled(true);
    Timer4->SetEnabled(false);
}

void TForm2::Timer5Timer(TObject* /*Sender*/)
{
    Form4->Label5->setVisible(false);
    Form4->Label1->setVisible(false);
    Label3->setVisible(false);
    // Each handler must enable the other timer as well as stop its own. Without the first the
    // blinking would end, and without the second both timers would run at once.
    Timer4->SetEnabled(true);
    Timer5->SetEnabled(false);
}
