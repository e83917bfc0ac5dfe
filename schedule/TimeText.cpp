/*
 * Holds the layout rules of the time text: two digits, a separator, two digits, a separator, two
 * digits. Fit brings any text to exactly Length characters, Read turns the blanks into spaces, and
 * the position tests tell which indexes take or need a digit.
 */
#include "TimeText.h"

namespace TimeText {

namespace {

// A part right-aligned in two characters: '_' in front, or only its last two characters.
QString FitPart(const QString& part)
{
    if (part.size() >= 2)
        return part.right(2);
    // "8" becomes "_8" and an empty part "__".
    return QString(2 - part.size(), Blank) + part;
}

} // namespace

QString Fit(const QString& value, QChar separator)
{
    QString rest = value;
    QString result;
    result.reserve(Length);
    for (int partIndex = 0; partIndex < 3; ++partIndex) {
        if (partIndex == 2) {
            // The seconds take whatever follows the second separator.
            result += FitPart(rest);
            break;
        }
        const qsizetype sep = rest.indexOf(separator);
        // Without a separator the rest is used up here and the later parts stay empty: "8:05"
        // gives "_8:05:__".
        if (sep < 0) {
            result += FitPart(rest);
            result += separator;
            rest.clear();
        } else {
            result += FitPart(rest.left(sep));
            result += separator;
            rest = rest.mid(sep + 1);
        }
    }
    for (int i = 0; i < Length; ++i) {
        // Only spaces become blanks. Other characters, such as letters, stay in the text, and
        // FirstEmptyRequired counts them as empty.
        if (IsDigitPosition(i) && result.at(i) == QLatin1Char(' '))
            result[i] = Blank;
    }
    return result;
}

QString Read(const QString& shown)
{
    QString text = shown;
    text.replace(Blank, QLatin1Char(' '));
    return text;
}

bool IsDigitPosition(int index)
{
    return index >= 0 && index < Length && index != 2 && index != 5;
}

bool IsRequiredPosition(int index)
{
    return IsDigitPosition(index) && index != 0;
}

int FirstEmptyRequired(const QString& shown)
{
    for (int i = 0; i < Length; ++i) {
        if (!IsRequiredPosition(i))
            continue;
        // The size test comes first, so a text shorter than Length is reported as incomplete
        // instead of being read past its end.
        const bool digit =
            i < shown.size() && shown.at(i) >= QLatin1Char('0') && shown.at(i) <= QLatin1Char('9');
        if (!digit)
            return i;
    }
    return -1;
}

} // namespace TimeText
