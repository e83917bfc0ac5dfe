#include "Fonts.h"

#include <QFont>
#include <QString>

#include <fontconfig/fontconfig.h>

namespace {

struct FontStandIn
{
    const char* face;     // the face a window asks for
    const char* files[2]; // the face's own files, in a folder fontconfig does not scan
    const char* fallback; // a face of similar shape used where the face itself is missing
};

// Tahoma's files come with fonts-wine; the other faces are not packaged for the desktop.
constexpr FontStandIn StandIns[] = {
    {"Tahoma",
     {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"},
     "DejaVu Sans"},
    {"Comic Sans MS", {}, "Comic Neue"},
    {"Elephant", {}, "GFS Didot"},
    {"Lucida Calligraphy", {}, "Z003"},
};

} // namespace

void RegisterFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const FontStandIn& standIn : StandIns) {
        // Handed to fontconfig before Qt first reads its font list, which costs less at start
        // than loading them as Qt application fonts.
        for (const char* file : standIn.files) {
            if (file)
                FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
        }
        QFont::insertSubstitution(QString::fromLatin1(standIn.face),
                                  QString::fromLatin1(standIn.fallback));
    }
}
