#pragma once

#include "FormatSettings.h"

#include <QDateTime>
#include <QString>

// Formats a time of day in the user's long time format.
QString TimeToStr(const QDateTime& when, const TFormatSettings& fs = FormatSettings());
// The same time on the 24-hour clock with a leading zero: what the clock field holds.
QString TimeToStr24(const QDateTime& when, const TFormatSettings& fs = FormatSettings());
