#pragma once

#include "BellCue.h"
#include "BellLines.h"
#include "BellScheduler.h"
#include "Events.h"
#include "MachineWatch.h"
#include "TForm.h"

#include <QDateTime>

#include <memory>
#include <optional>

class TPanel;
class TLabel;
class TBitBtn;
class TImage;
class TMaskEdit;
class TTimer;
class TMediaPlayer;
class IMultimediaService;
class ISleepInhibitor;
class IClockSync;

// The main window: the clock, the day's status, Start and the way to the other windows.
class TForm2 : public TForm
{
public:
    // Null services are the system's: tests hand the window their own.
    explicit TForm2(QWidget* owner, IMultimediaService* sound = nullptr,
                    ISleepInhibitor* inhibitor = nullptr, const IClockSync* clockSync = nullptr);

    TPanel* Panel3 = nullptr;
    TLabel* Label3 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* Label1 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TPanel* Panel4 = nullptr;
    TLabel* Label2 = nullptr;
    TPanel* Panel6 = nullptr;
    TPanel* Panel7 = nullptr;
    TImage* Image1 = nullptr;
    TPanel* Panel5 = nullptr;
    TMaskEdit* MaskEdit1 = nullptr;
    TMediaPlayer* MediaPlayer1 = nullptr;
    TTimer* Timer1 = nullptr;
    TTimer* Timer2 = nullptr;
    TTimer* Timer4 = nullptr;
    TTimer* Timer5 = nullptr;

    void BitBtn1Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void Image1Click(TObject* Sender);
    void Panel5Click(TObject* Sender);
    void Panel6Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void Timer2Timer(TObject* Sender);
    void Timer4Timer(TObject* Sender);
    void Timer5Timer(TObject* Sender);

    const BellScheduler& Scheduler() const { return m_scheduler; }
    // After MediaPlayer1 was opened on a newly chosen sound and its preview started.
    void SoundChosen();

private:
    BellScheduler m_scheduler;
    // The date and time of the scheduler's last tick: how far the clock went since, days
    // included, which the time of day alone cannot tell.
    std::optional<QDateTime> m_schedulerTickAt;
    MachineWatch m_machine;
    std::unique_ptr<BellCue> m_bells; // on MediaPlayer1
    BellLines m_lines;                // each bell's line in the bell log
};

extern TForm2* Form2;
