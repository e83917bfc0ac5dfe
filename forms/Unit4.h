/*
 * Declares a window class that keeps its controls as plain pointers, null until set, and offers
 * three handlers that take the sending object. The time fields sit in one private array behind an
 * accessor that counts from 1.
 */
#pragma once

#include "Events.h"
#include "TForm.h"

#include <array>

class TPanel;
class TLabel;
class TBitBtn;
class TGroupBox;
class TMaskEdit;
class TDriveComboBox;
class TDirectoryListBox;
class TFileListBox;

// The settings window: the day's 24 bell times and the sound chooser.
class TForm4 : public TForm
{
public:
    explicit TForm4(QWidget* owner);

    TPanel* Panel3 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label1 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label4 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;

    // Schedule entry N (1..24): the field MaskEdit<N>.
    TMaskEdit* Entry(int n) const { return m_entries.at(static_cast<std::size_t>(n - 1)); }

    void BitBtn1Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void FileListBox1DblClick(TObject* Sender);

private:
    // Entry N is at index N - 1, so Entry(24) reads index 23; Entry(0) becomes a huge index and
    // at() throws std::out_of_range.
    std::array<TMaskEdit*, 24> m_entries{};
};

extern TForm4* Form4;
