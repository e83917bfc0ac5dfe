#pragma once

#include <QString>

// The eight-character time-of-day text "hh:mm:ss" held by a time field (edit mask
// "!90:00:00>;1;_"). Shown form: empty digit positions are '_'. Read form: they are ' '.
namespace TimeText {

inline constexpr int Length = 8;
inline constexpr QChar Blank = QLatin1Char('_');

// Fits any text into the shown form (parts right-aligned, too long parts keep their last
// two characters, spaces at digit positions shown as '_').
QString Fit(const QString& value, QChar separator = QLatin1Char(':'));

// The text a field reads back: its shown form with every '_' read as a space.
QString Read(const QString& shown);

bool IsDigitPosition(int index);    // 0-based: 0,1,3,4,6,7
bool IsRequiredPosition(int index); // 0-based: 1,3,4,6,7 (the first hour digit is optional)

// Index of the first required position without a digit, or -1 when the text is complete.
int FirstEmptyRequired(const QString& shown);

} // namespace TimeText
