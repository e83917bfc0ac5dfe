// Bytes as a sequence of key presses, pastes, cursor moves and focus changes on a time field's
// typing model; after every step the field still holds "hh:mm:ss" with the cursor inside.
#include "Errors.h"
#include "TimeEditModel.h"
#include "TimeText.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborting is what the fuzzer records as a failing input; unlike assert, this check stays active
// when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Yields 0 once the input is used up, so an operation cut short at the end still gets its
// arguments.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A character mostly from the keys an operator would press, now and then any other.
QChar KeyChar(std::uint8_t b)
{
    static const char keys[] = "0123456789:._ a";
    // The terminating null is left out, which leaves 15 keys; 240 is 16 * 15, so the bytes below
    // it give each key equally often.
    if (b < 240)
        return QLatin1Char(keys[b % (sizeof keys - 1)]);
    // The 16 remaining bytes spread from U+2330 (240) to U+255B (255), none of them a key above.
    return QChar(char16_t(0x80 + b * 37));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const QChar separator = (in.next() & 1) ? QLatin1Char('.') : QLatin1Char(':');
    TimeEditModel model(separator);
    model.setText(QStringLiteral("08:00:00").replace(QLatin1Char(':'), separator));
    bool onlyTyped = true; // no text was set from raw input: digit positions hold digits or '_'
    while (in.more()) {
        const std::uint8_t op = in.next();
        // The low four bits choose the operation, which leaves 0x10 and 0x20 free as its flags:
        // 0x19 is case 9 with 0x10 set, so it calls home().
        switch (op % 16) {
        case 0:
        case 1:
        case 2:
            model.typeChar(KeyChar(in.next()));
            break;
        case 3:
            model.backspace();
            break;
        case 4:
            model.deleteKey();
            break;
        case 5: {
            QString clip;
            // Up to 11 characters, so a paste can be longer than the eight of the field.
            for (int n = in.next() % 12; n > 0; --n)
                clip += KeyChar(in.next());
            model.paste(clip);
            break;
        }
        case 6:
            // Asks for -2 to 9, past both ends of the field, to show that the model keeps the
            // cursor within 0 to 8.
            model.setCursor(int(in.next() % 12) - 2, (op & 0x10) != 0);
            break;
        case 7:
            model.moveLeft((op & 0x10) != 0);
            break;
        case 8:
            model.moveRight((op & 0x10) != 0);
            break;
        case 9:
            (op & 0x10) ? model.home((op & 0x20) != 0) : model.end((op & 0x20) != 0);
            break;
        case 10:
            model.selectAll();
            break;
        case 11:
            model.escape();
            break;
        case 12:
            model.focusIn();
            break;
        case 13:
            try {
                model.checkLeave();
            } catch (const EDBEditError&) {
                // A refused leave must put the cursor on a position that has to be filled.
                Check(TimeText::IsRequiredPosition(model.cursor()));
            }
            break;
        case 14: {
            QString text;
            for (int n = in.next() % 10; n > 0; --n)
                text += KeyChar(in.next());
            model.setText(text);
            // Raw text may put other characters in digit positions, so the digit check below stays
            // off for the rest of this input.
            onlyTyped = false;
            break;
        }
        default:
            // The result is dropped; the call is there to run text() in every state the other
            // steps reach.
            model.text();
            break;
        }
        const QString& shown = model.shown();
        Check(shown.size() == TimeText::Length);
        Check(shown.at(2) == separator && shown.at(5) == separator);
        Check(model.cursor() >= 0 && model.cursor() <= TimeText::Length);
        Check(model.selectionStart() >= 0 &&
              model.selectionStart() + model.selectionLength() <= TimeText::Length);
        if (onlyTyped)
            for (int i = 0; i < TimeText::Length; ++i)
                if (TimeText::IsDigitPosition(i))
                    Check(shown.at(i) == TimeText::Blank ||
                          (shown.at(i) >= QLatin1Char('0') && shown.at(i) <= QLatin1Char('9')));
    }
    return 0;
}
