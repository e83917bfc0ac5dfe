// Draws Morvando's icons, button glyphs and pictures from scratch and writes them under the
// folder given as the only argument. Output is deterministic: textures use a fixed-seed hash.

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The output folder as an absolute path. main sets it before drawAll runs, and outPath puts it in
// front of the relative names.
QString g_outDir;
// Counts files that could not be written. A failed save adds one and drawing goes on with the next
// picture; main turns a non-zero count into exit code 1.
int g_failures = 0;

// A new QImage holds undefined pixels, so the fill is needed before anything is painted or the
// unpainted parts would show garbage. Premultiplied alpha is the form QPainter blends in directly.
QImage transparentCanvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Render hints belong to the painter and not to the image, so a function that opens a new QPainter
// has to call this before it draws curves or text.
void beginPainter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Creates the missing folders on the way. The result of mkpath is not looked at here: a folder
// that cannot be made shows up as a failed save in the caller, which counts it.
QString outPath(const QString& rel)
{
    const QString path = g_outDir + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void savePng(const QImage& img, const QString& rel)
{
    // PNG stores straight alpha, so the premultiplied canvas is converted first. The conversion
    // also makes a copy, which leaves the caller's image and its resolution untouched.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    // Fixed resolution keeps the files identical whatever screen the tool runs under.
    out.setDotsPerMeterX(3780);
    // 3780 dots per metre is 96 dpi: 3780 x 0.0254 is about 96.
    out.setDotsPerMeterY(3780);
    const QString path = outPath(rel);
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(rel), out.width(), out.height());
}

// Baseline 8-bit three-component (YCbCr) JFIF at 96 dpi, through Qt's JPEG writer.
void saveJpeg(const QImage& img, const QString& rel, int quality = 90)
{
    // JPEG has no alpha channel. The pictures saved this way are drawn on opaque RGB32 images, so
    // nothing transparent is lost here.
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    const QString path = outPath(rel);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(out)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        ++g_failures;
        return;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(rel), out.width(), out.height());
}

// ---------------------------------------------------------------------------------------------
// Deterministic noise for the wood texture.

std::uint32_t hash32(std::uint32_t x)
{
    // The shifts fold high bits into low ones and the odd multipliers carry low bits upwards. Each
    // step can be undone, so different inputs give different results, and 0 stays 0. The
    // multiplications rely on unsigned wrap-around.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Gives the grid point (a, b) a fixed pseudo-random value from 0 to 1, both ends included. The
// same arguments give the same value on every run, which is what keeps the wood texture
// reproducible.
double hashUnit(int a, int b, std::uint32_t seed)
{
    // The casts make negative coordinates wrap in a defined way. Hashing b with the seed first and
    // mixing in a afterwards keeps (a, b) and (b, a) from giving the same value by design.
    const std::uint32_t h = hash32(static_cast<std::uint32_t>(a) * 0x9e3779b1U ^
                                   hash32(static_cast<std::uint32_t>(b) + seed * 0x85ebca6bU));
    return static_cast<double>(h) / 4294967295.0;
}

// Eases a fraction between 0 and 1: 0, 0.5 and 1 stay where they are and 0.25 becomes about 0.156.
// The slope is zero at both ends, so valueNoise shows no creases where two grid cells meet.
double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Blends the hashed values of the four grid points around (x, y), so the result stays between 0
// and 1 and changes smoothly. Whole-number coordinates return the grid point's own value.
double valueNoise(double x, double y, std::uint32_t seed)
{
    // floor and not a plain cast, because coordinates can be negative: -0.25 belongs to cell -1
    // with offset 0.75, while a cast would put it in cell 0 with a negative offset.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double a = hashUnit(ix, iy, seed);
    const double b = hashUnit(ix + 1, iy, seed);
    const double c = hashUnit(ix, iy + 1, seed);
    const double d = hashUnit(ix + 1, iy + 1, seed);
    // Interpolates along the upper edge (a to b) and the lower edge (c to d) with tx, then between
    // those two results with ty.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Adds layers of valueNoise, each with half the strength and about twice the detail of the one
// before. Dividing by the summed strengths (0.9375 for four layers) brings the result back to
// 0..1. It needs at least one octave, since zero would divide 0 by 0.
double fbm(double x, double y, std::uint32_t seed, int octaves = 4)
{
    double sum = 0.0;
    double amp = 0.5;
    double norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        // A separate seed per layer keeps the layers from being scaled copies of one pattern.
        sum += amp * valueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101U);
        norm += amp;
        amp *= 0.5;
        // Slightly more than 2, so the grid lines of successive layers do not keep falling on the
        // same places, which would show as a regular lattice.
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// Shared shapes.

// Light shape 1 px down-right under a darker one: the look of a disabled button glyph.
QImage embossed(const QPainterPath& shape, int w, int h)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    beginPainter(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The white copy has to come first: the grey shape then covers it except for the thin rim that
    // sticks out at the lower right.
    p.drawPath(shape.translated(1.0, 1.0));
    p.setBrush(QColor(128, 128, 128));
    p.drawPath(shape);
    return img;
}

QPainterPath circlePath(QPointF c, double r)
{
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

QPainterPath rectPath(const QRectF& r, double radius = 0.0)
{
    QPainterPath path;
    if (radius > 0.0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    return path;
}

// Turns a centre line into a closed outline with round ends, so that it can be filled with one
// brush and edged with another pen. simplified() merges overlapping parts; without it the edge pen
// would also draw lines inside the shape.
QPainterPath strokeOf(const QPainterPath& line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// Joins the points in the given order and leaves the path open, as strokeOf needs for a line with
// two free ends. An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// Program icon: a bronze gear wheel with five spokes, drawn on a 48-unit grid and scaled.

// Proportions on the 48-unit grid; small sizes get fewer teeth, wider openings and a thinner
// outline so the wheel stays readable.
struct GearStyle
{
    // gearStyleFor fills this struct by position, so adding or moving a field means changing its
    // lists too. Radii and widths are in grid units, measured from the wheel's centre at (24, 24).
    int teeth = 10;
    // Where the openings end and the toothed ring begins. It has to stay below the 18.4 units at
    // which gearRim puts the foot of the teeth, and below 16, where the spokes end.
    double innerRadius = 13.6;
    double spokeWidth = 3.8;
    double hubRadius = 6.0;
    // 0 means no hole, as in the smallest style. Otherwise it has to be smaller than hubRadius, or
    // the hub would be cut away.
    double holeRadius = 2.2;
    // Measured in pixels of the finished image, unlike the other sizes; drawGear converts it to
    // grid units.
    double outlinePx = 1.0;
    // Turns on the raised hub, the rim highlight and the palest colour of the gradient in
    // drawGear.
    bool details = true;
    // Only the toothed silhouette gets the dark edge; inner edges would swallow the openings.
    bool outerEdgeOnly = false;
};

GearStyle gearStyleFor(int size)
{
    // Sizes up to 16 take this style, 17 to 24 the next one, and larger ones the defaults written
    // in the struct. The tests run from small to large, so their order matters.
    if (size <= 16)
        return {8, 13.8, 2.6, 3.8, 0.0, 0.7, false, true};
    if (size <= 24)
        return {10, 14.2, 3.2, 5.0, 1.6, 0.8, false, false};
    return {};
}

// Built at ten times the grid so boolean operations keep round edges smooth at 256 px.
constexpr double kGearGrid = 10.0;

// Walks once round the wheel, starting with the tooth at the top, and adds seven points per tooth:
// four for the tooth and three for the valley after it. The result is in enlarged units, ten to a
// grid unit, and callers scale it back.
QPolygonF gearRim(const GearStyle& style)
{
    const double k = kGearGrid;
    const QPointF c(24.0 * k, 24.0 * k);
    const double outer = 22.6 * k;
    const double root = 18.4 * k;
    // The angle from one tooth to the next. With 10 teeth it is 36 degrees: a tooth's tip spans
    // 6.12 degrees to either side of its middle and its foot 10.8 degrees.
    const double step = 2.0 * kPi / style.teeth;
    QPolygonF rim;
    auto at = [&](double r, double a) { return c + QPointF(r * std::cos(a), r * std::sin(a)); };
    for (int i = 0; i < style.teeth; ++i) {
        // y grows downwards in Qt, so minus a quarter turn points straight up.
        const double a = -kPi / 2.0 + i * step;
        rim << at(root, a - 0.30 * step) << at(outer, a - 0.17 * step) << at(outer, a + 0.17 * step)
            << at(root, a + 0.30 * step);
        // Extra points on the root circle make the valley follow the curve instead of a straight
        // chord. With 10 teeth they lie at 14.4, 18 and 21.6 degrees, before the next foot at
        // 25.2.
        for (int j = 1; j < 4; ++j)
            rim << at(root, a + 0.30 * step + j * 0.10 * step);
    }
    return rim;
}

// Cuts the toothed disc down to a ring, adds five spokes and the hub, and drills the hole last.
// The hole must come after the hub and the spokes, or they would fill it again.
QPainterPath gearShape(const GearStyle& style)
{
    const double k = kGearGrid;
    const QPointF c(24.0 * k, 24.0 * k);
    const QPolygonF rim = gearRim(style);
    QPainterPath gear;
    gear.addPolygon(rim);
    gear.closeSubpath();
    gear = gear.subtracted(circlePath(c, style.innerRadius * k));

    const double half = style.spokeWidth * k / 2.0;
    for (int i = 0; i < 5; ++i) {
        QTransform t;
        // Qt applies the transform added last first: the spoke is turned about the origin and then
        // moved to the wheel's centre. The first one points up and the others follow at steps of
        // 72 degrees.
        t.translate(c.x(), c.y());
        t.rotate(-90.0 + i * 72.0);
        // A spoke runs from 2 to 16 units from the centre. Its inner end lies inside the hub and
        // its outer end inside the ring in all three styles, so the union leaves no gap and
        // nothing sticks out.
        gear = gear.united(t.map(rectPath(QRectF(2.0 * k, -half, 14.0 * k, 2.0 * half))));
    }
    gear = gear.united(circlePath(c, style.hubRadius * k));
    if (style.holeRadius > 0.0)
        gear = gear.subtracted(circlePath(c, style.holeRadius * k));
    // Back to the 48-unit grid, the coordinates drawGear paints in.
    return QTransform::fromScale(1.0 / k, 1.0 / k).map(gear.simplified());
}

QImage drawGear(int size)
{
    QImage img = transparentCanvas(size, size);
    QPainter p(&img);
    beginPainter(p);
    // From here on drawing is in 48-unit coordinates whatever the image size. For 16 px the scale
    // is one third, for 256 px about 5.33.
    const double scale = size / 48.0;
    p.scale(scale, scale);
    const GearStyle style = gearStyleFor(size);

    // The centre lies up and to the left of the wheel's own centre, so the light seems to come
    // from there.
    QRadialGradient bronze(QPointF(17.0, 14.0), 34.0);
    // Small sizes skip the palest highlight so the openings still stand out on light panels.
    bronze.setColorAt(0.0, style.details ? QColor(0xff, 0xe4, 0xad) : QColor(0xea, 0xb4, 0x6c));
    bronze.setColorAt(0.35, QColor(0xe0, 0xa2, 0x58));
    bronze.setColorAt(0.70, QColor(0xb0, 0x6c, 0x2c));
    bronze.setColorAt(1.0, QColor(0x6e, 0x3e, 0x18));

    // At least one grid unit: the outline grows with the big sizes and stays thin on small ones.
    const double pen = std::max(1.0, style.outlinePx / scale);
    const QPen edge(QColor(0x3a, 0x20, 0x0c), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setBrush(bronze);
    p.setPen(style.outerEdgeOnly ? QPen(Qt::NoPen) : edge);
    p.drawPath(gearShape(style));
    // The body was filled without a pen, so the outline is drawn separately from the bare rim,
    // without the openings. gearRim returns enlarged coordinates and has to be scaled down here.
    if (style.outerEdgeOnly) {
        p.setBrush(Qt::NoBrush);
        p.setPen(edge);
        p.drawPolygon(QTransform::fromScale(1.0 / kGearGrid, 1.0 / kGearGrid).map(gearRim(style)));
    }

    // Raised hub and a soft highlight along the rim where the size leaves room for them.
    if (style.details) {
        const double k = kGearGrid;
        const QPointF c(24.0 * k, 24.0 * k);
        // A ring and not a full disc, so the hole cut by gearShape stays open. Its outer radius of
        // 4.6 lies inside the 6.0 hub and leaves a step that makes the middle look raised.
        const QPainterPath ring =
            circlePath(c, 4.6 * k).subtracted(circlePath(c, style.holeRadius * k));
        QRadialGradient hub(QPointF(22.5, 22.0), 6.0);
        hub.setColorAt(0.0, QColor(0xff, 0xeb, 0xc2));
        hub.setColorAt(1.0, QColor(0xb8, 0x74, 0x34));
        p.setBrush(hub);
        p.setPen(QPen(QColor(0x3a, 0x20, 0x0c), pen * 0.8));
        p.drawPath(QTransform::fromScale(1.0 / k, 1.0 / k).map(ring));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 240, 200, 110), pen * 0.9));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The
        // highlight therefore runs from 80 to 190 degrees, over the upper left, at radius 16.2,
        // inside the ring between 13.6 and 18.4.
        p.drawArc(QRectF(24 - 16.2, 24 - 16.2, 32.4, 32.4), 80 * 16, 110 * 16);
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// Tools icon: a hammer and an adjustable wrench crossed.

QLinearGradient steel(double x0, double x1)
{
    // Shades from x0 to x1 only; the y values play no part in a horizontal gradient. It is laid
    // out in the painter's own coordinates, so the shine turns with the tool when drawTools
    // rotates it.
    QLinearGradient g(x0, 0.0, x1, 0.0);
    g.setColorAt(0.0, QColor(0x6a, 0x6e, 0x74));
    g.setColorAt(0.35, QColor(0xf4, 0xf6, 0xf8));
    g.setColorAt(0.6, QColor(0xb4, 0xb9, 0xc0));
    g.setColorAt(1.0, QColor(0x5a, 0x5e, 0x64));
    return g;
}

// Wrench upright around the origin, jaws at the top.
void drawWrench(QPainter& p)
{
    // The handle starts at y = -9 and the head reaches down to -6.9, so the two overlap and the
    // union has one continuous outline.
    QPainterPath body = rectPath(QRectF(-2.6, -9.0, 5.2, 29.0), 2.6);
    QPainterPath head;
    head.addEllipse(QPointF(0.0, -13.5), 7.6, 6.6);
    body = body.united(head);
    // Opening between the fixed and the sliding jaw.
    body = body.subtracted(rectPath(QRectF(-2.4, -22.0, 4.8, 9.0)));
    // The slot cut just above ends at y = -13 with half-width 2.4. A circle of the same radius
    // centred there gives it a round bottom.
    body = body.subtracted(circlePath(QPointF(0.0, -13.0), 2.4));
    body = body.subtracted(circlePath(QPointF(0.0, 17.0), 1.2)).simplified();

    p.setBrush(steel(-7.6, 7.6));
    p.setPen(QPen(QColor(0x2a, 0x2c, 0x30), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(body);
    // Worm screw of the sliding jaw.
    p.setPen(QPen(QColor(0x2a, 0x2c, 0x30), 0.7));
    p.setBrush(QColor(0x4c, 0x52, 0x5a));
    p.drawRoundedRect(QRectF(-2.0, -10.0, 4.0, 3.6), 0.8, 0.8);
    p.setPen(QPen(QColor(0xc8, 0xcc, 0xd2), 0.6));
    p.drawLine(QPointF(-1.2, -8.2), QPointF(1.2, -8.2));
}

// Hammer upright around the origin, head at the top.
void drawHammer(QPainter& p)
{
    QLinearGradient wood(-2.4, 0.0, 2.4, 0.0);
    wood.setColorAt(0.0, QColor(0x8a, 0x50, 0x22));
    wood.setColorAt(0.45, QColor(0xe0, 0xa4, 0x62));
    wood.setColorAt(1.0, QColor(0x7a, 0x44, 0x1a));
    p.setBrush(wood);
    p.setPen(QPen(QColor(0x45, 0x26, 0x0e), 1.0));
    // The handle is drawn before the head, which then covers its top end: the handle starts at y =
    // -12 and the head reaches down to -10.5.
    p.drawPath(rectPath(QRectF(-2.3, -12.0, 4.6, 33.5), 2.0));
    p.setPen(QPen(QColor(0x9a, 0x5e, 0x2a), 0.6));
    p.drawLine(QPointF(-0.6, 0.0), QPointF(-0.6, 18.0));

    QPainterPath head;
    // Striking face on the right, a short claw curving down on the left.
    head.moveTo(-3.0, -19.0);
    head.lineTo(6.0, -19.0);
    head.lineTo(6.0, -18.0);
    head.lineTo(9.5, -18.0);
    head.lineTo(9.5, -11.5);
    head.lineTo(6.0, -11.5);
    head.lineTo(6.0, -10.5);
    head.lineTo(-3.0, -10.5);
    // The first curve follows the claw's lower side out to its tip at (-9, -8.5); the second
    // returns over the top to the starting point.
    head.quadTo(-6.5, -11.0, -9.0, -8.5);
    head.quadTo(-8.0, -15.5, -3.0, -19.0);
    head.closeSubpath();
    QLinearGradient metal(0.0, -19.5, 0.0, -10.0);
    metal.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
    metal.setColorAt(0.45, QColor(0xa8, 0xae, 0xb6));
    metal.setColorAt(1.0, QColor(0x55, 0x5a, 0x60));
    p.setBrush(metal);
    p.setPen(QPen(QColor(0x2a, 0x2c, 0x30), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(head.simplified());
}

QImage drawTools()
{
    QImage img = transparentCanvas(48, 48);
    QPainter p(&img);
    beginPainter(p);
    // Moves the origin close to the middle of the icon, because both tools are drawn around (0, 0)
    // and have to turn about that point.
    p.translate(24.0, 24.5);
    p.save();
    p.rotate(-45.0);
    drawWrench(p);
    p.restore();
    // The save and restore pairs keep the rotations apart. Without them the hammer's +45 degrees
    // would cancel the wrench's -45 and leave it upright. The wrench's head ends up at the upper
    // left, the hammer's at the upper right, and the hammer lies on top.
    p.save();
    p.rotate(45.0);
    drawHammer(p);
    p.restore();
    return img;
}

// ---------------------------------------------------------------------------------------------
// Help icon: a round blue sign with a white question mark.

QImage drawHelp(int size)
{
    QImage img = transparentCanvas(size, size);
    QPainter p(&img);
    beginPainter(p);
    const double s = size;
    // 1 px up to size 32, then growing with the icon: 1.5 px at 48.
    const double outline = std::max(1.0, s / 32.0);
    const QPointF c(s / 2.0, s / 2.0);
    // A pen is centred on the line it draws, so half of it lies outside the radius. At size 16
    // this gives 8 - 0.5 - 0.1 = 7.4, and the outer edge at 7.9 still fits the image.
    const double r = s / 2.0 - outline / 2.0 - 0.1;

    QRadialGradient blue(QPointF(s * 0.38, s * 0.3), s * 0.75);
    blue.setColorAt(0.0, QColor(0x8c, 0xc6, 0xff));
    blue.setColorAt(0.45, QColor(0x2f, 0x7b, 0xe0));
    blue.setColorAt(1.0, QColor(0x10, 0x3e, 0x96));
    p.setBrush(blue);
    p.setPen(QPen(QColor(0x0c, 0x2c, 0x6c), outline));
    p.drawEllipse(c, r, r);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The glyph height follows the icon: 12 px at size 16 and 36 px at size 48. The floor of 8
    // matters just for icons smaller than those drawn here.
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(s * 0.74))));
    QPainterPath mark;
    mark.addText(0.0, 0.0, font, QStringLiteral("?"));
    const QRectF box = mark.boundingRect();
    // Centres the mark by the box of its visible shape. Font metrics would include the space
    // around the glyph and leave it off centre. The extra one percent moves it slightly down.
    mark.translate(c - box.center() + QPointF(0.0, s * 0.01));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(mark);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Button glyphs, 18 x 18.

QPainterPath checkShape()
{
    // The stroke adds 1.7 to either side of the line, so the tick spans about 1.9 to 16.3 across
    // and stays inside the 18-pixel canvas.
    return strokeOf(polyline({{3.6, 9.6}, {7.4, 13.4}, {14.6, 4.6}}), 3.4);
}

QPainterPath runnerShape()
{
    // The limbs are added as separate open lines, so no stroke joins the end of one to the start
    // of the next. Stroking them together lets strokeOf merge them into one body; the head is
    // added afterwards.
    QPainterPath limbs;
    const QPointF neck(10.6, 5.8);
    const QPointF hip(8.2, 10.4);
    limbs.addPath(polyline({neck, hip}));
    limbs.addPath(polyline({{10.2, 6.6}, {12.6, 8.8}, {15.0, 7.4}})); // front arm
    limbs.addPath(polyline({{10.2, 6.6}, {7.6, 7.6}, {5.6, 10.2}}));  // back arm
    limbs.addPath(polyline({hip, {11.4, 12.4}, {10.6, 16.2}}));       // front leg
    limbs.addPath(polyline({hip, {6.4, 13.4}, {3.0, 13.6}}));         // back leg
    QPainterPath shape = strokeOf(limbs, 1.9);
    return shape.united(circlePath(QPointF(12.2, 3.2), 2.0)).simplified();
}

// Draws the enabled form of a glyph. embossed draws the disabled form from the same path on a
// canvas of the same size, so the two pictures line up when a button changes state.
QImage drawGreenGlyph(const QPainterPath& shape)
{
    QImage img = transparentCanvas(18, 18);
    QPainter p(&img);
    beginPainter(p);
    QLinearGradient green(0.0, 2.0, 0.0, 16.0);
    green.setColorAt(0.0, QColor(0x6c, 0xe0, 0x5c));
    green.setColorAt(1.0, QColor(0x1c, 0x8c, 0x22));
    p.setBrush(green);
    p.setPen(QPen(QColor(0x12, 0x5a, 0x16), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
    return img;
}

// ---------------------------------------------------------------------------------------------
// 16 x 16 list icons for the sound chooser.

QImage drawDrive()
{
    QImage img = transparentCanvas(16, 16);
    QPainter p(&img);
    beginPainter(p);
    const QPen edge(QColor(0x3c, 0x40, 0x46), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);

    QPolygonF top;
    // Coordinates end in .5 because a 1-pixel pen is centred on its line: at 8.5 it covers exactly
    // the pixel row from 8 to 9. On whole numbers antialiasing would smear a straight edge over
    // two rows.
    top << QPointF(3.5, 4.5) << QPointF(12.5, 4.5) << QPointF(14.5, 8.5) << QPointF(1.5, 8.5);
    QLinearGradient topFill(0.0, 4.5, 0.0, 8.5);
    topFill.setColorAt(0.0, QColor(0xf2, 0xf4, 0xf6));
    topFill.setColorAt(1.0, QColor(0xc4, 0xc8, 0xce));
    p.setPen(edge);
    p.setBrush(topFill);
    p.drawPolygon(top);

    QLinearGradient front(0.0, 8.5, 0.0, 12.5);
    front.setColorAt(0.0, QColor(0xa8, 0xae, 0xb6));
    front.setColorAt(1.0, QColor(0x74, 0x7a, 0x82));
    p.setBrush(front);
    // The front shares the line y = 8.5 with the lower edge of the top, so the two faces meet in
    // one edge.
    p.drawRect(QRectF(1.5, 8.5, 13.0, 4.0));

    p.setPen(QPen(QColor(0x4c, 0x50, 0x56), 1.0));
    p.drawLine(QPointF(3.0, 10.5), QPointF(8.0, 10.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0xe0, 0x40));
    p.drawEllipse(QPointF(12.0, 10.5), 1.1, 1.1);
    return img;
}

// The light pair is for the front of the folder and the darker pair for the back, which keeps the
// two apart at 16 pixels.
QLinearGradient folderYellow(double y0, double y1, bool light)
{
    QLinearGradient g(0.0, y0, 0.0, y1);
    g.setColorAt(0.0, light ? QColor(0xff, 0xec, 0xa0) : QColor(0xf4, 0xcc, 0x60));
    g.setColorAt(1.0, light ? QColor(0xf0, 0xbc, 0x40) : QColor(0xd4, 0x9a, 0x2a));
    return g;
}

// The part both folder states share: the back panel with its raised tab at the left. It has to be
// drawn first, because the paper and the front go over it.
void drawFolderBack(QPainter& p, const QPen& edge)
{
    QPainterPath back;
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(13.5, 5.0);
    back.lineTo(13.5, 13.5);
    back.closeSubpath();
    p.setPen(edge);
    p.setBrush(folderYellow(3.5, 13.5, false));
    p.drawPath(back);
}

QImage drawFolder(bool open)
{
    QImage img = transparentCanvas(16, 16);
    QPainter p(&img);
    beginPainter(p);
    const QPen edge(QColor(0x8a, 0x5e, 0x0e), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    drawFolderBack(p, edge);
    // The order builds the depth: the paper covers the back, and the flap then covers the paper
    // from y = 7.5 down, leaving a strip of it in view.
    if (open) {
        // A sheet of paper inside, then the front flap tipped forward.
        p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1.0));
        p.setBrush(QColor(0xff, 0xff, 0xff));
        p.drawRect(QRectF(3.5, 4.5, 8.0, 6.0));
        QPolygonF flap;
        flap << QPointF(4.0, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5)
             << QPointF(1.5, 13.5);
        p.setPen(edge);
        p.setBrush(folderYellow(7.5, 13.5, true));
        p.drawPolygon(flap);
    } else {
        p.setPen(edge);
        p.setBrush(folderYellow(6.5, 13.5, true));
        p.drawRect(QRectF(1.5, 6.5, 12.0, 7.0));
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// The about window's background: dark wooden planks laid diagonally.

QImage drawPlanks(int w, int h)
{
    // The image is not filled first, because the loops below write every pixel.
    QImage img(w, h, QImage::Format_RGB32);
    const double angle = 32.0 * kPi / 180.0;
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    const double plankWidth = 58.0;
    const std::uint32_t seed = 1907U;

    for (int y = 0; y < h; ++y) {
        // RGB32 keeps one 32-bit value per pixel, which is what allows a row to be addressed as
        // QRgb.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // u runs along the planks (bottom-left to top-right), v across them.
            const double u = x * ca - y * sa;
            // Together with u this is a plain rotation by 32 degrees, so lengths along and across
            // the planks are still in pixels.
            const double v = x * sa + y * ca;
            // With planks 58 wide, v = 130 falls in plank 2, 14 pixels from its edge.
            const int plank = static_cast<int>(std::floor(v / plankWidth));
            const double across = v - plank * plankWidth;

            // Boards in a plank end at staggered joints.
            const double boardLength = 380.0 + 260.0 * hashUnit(plank, 7, seed);
            // Length and offset depend on the plank number alone, so they hold along the whole
            // plank but differ from the next one, and joints of neighbours do not line up. Lengths
            // lie between 380 and 640.
            const double jointOffset = boardLength * hashUnit(plank, 11, seed);
            // The 2000 keeps this positive at the size drawn: u goes down to about -365 and the
            // offset is at most 640. Changing it moves the joints.
            const double along = u + 2000.0 - jointOffset;
            const int board = static_cast<int>(std::floor(along / boardLength));
            const double alongBoard = along - board * boardLength;

            // plank * 131 + board gives each board its own number as long as a plank has fewer
            // than 131 boards; at this size there are under ten. tone sets how light the board is,
            // warm shifts its colour.
            const double tone = 0.82 + 0.30 * hashUnit(plank * 131 + board, 3, seed);
            const double warm = 0.94 + 0.10 * hashUnit(plank * 131 + board, 5, seed);
            // The grain gets a seed per board, so its pattern breaks off at a joint as it would
            // between two pieces of wood.
            const std::uint32_t boardSeed = seed + static_cast<std::uint32_t>(plank * 977 + board);

            // Grain: streaks along the board, bent by low-frequency noise.
            const double warp = 7.0 * fbm(u * 0.004, across * 0.03, boardSeed + 17U, 3);
            // The sine is lifted from -1..1 to 0..1. At 0.85 radians per pixel a ring is about 7.4
            // pixels wide; the warp and the second noise term bend the rings and vary their
            // spacing.
            const double rings =
                0.5 + 0.5 * std::sin((across + warp) * 0.85 +
                                     6.0 * fbm(u * 0.006, across * 0.05, boardSeed));
            // The two scales differ widely on purpose: the largest noise cells are about 83 pixels
            // long but just over 2 wide, which draws the noise out into fibres.
            const double streak = fbm(u * 0.012, (across + warp) * 0.45, boardSeed + 5U, 4);
            // This uses the common seed and v instead of the position within the plank, so the
            // light and dark patches run on across seams and joints.
            const double blotch = fbm(u * 0.003, v * 0.01, seed + 99U, 3);

            double shade =
                tone * (0.70 + 0.22 * rings) * (0.78 + 0.44 * streak) * (0.85 + 0.30 * blotch);

            // Seams: a dark gap with a faint lit edge on one side and a shadow on the other.
            const double toSeam = std::min(across, plankWidth - across);
            // The factor rises from 0.22 on the seam to about 0.37 at 1.2 pixels. This test must
            // come before the other two, whose ranges also include the gap.
            if (toSeam < 1.2)
                shade *= 0.22 + 0.5 * (toSeam / 1.2) * 0.3;
            else if (across < 3.0)
                shade *= 1.12;
            else if (plankWidth - across < 3.5)
                shade *= 0.78;
            // The same treatment for the ends of a board. It multiplies what the seam has already
            // done, so a spot where both meet is darker still.
            const double toJoint = std::min(alongBoard, boardLength - alongBoard);
            if (toJoint < 1.0)
                shade *= 0.3;
            else if (alongBoard < 2.5)
                shade *= 1.08;

            // Darker towards the corners so text near the edges stays readable.
            const double nx = (x - w / 2.0) / (w / 2.0);
            const double ny = (y - h / 2.0) / (h / 2.0);
            // In a corner nx and ny are both about 1 in size, which gives a factor of 0.78; in the
            // middle of a side it is 0.89 and in the centre 1.
            shade *= 1.0 - 0.22 * std::min(1.0, (nx * nx + ny * ny) * 0.5);

            // warm pushes red and blue in opposite directions and leaves green alone. With shade 1
            // and warm 1.04 the colour is about (92, 52, 26).
            const double r = 88.0 * shade * warm;
            const double g = 52.0 * shade;
            const double b = 27.0 * shade / warm;
            // qRgb keeps just the low 8 bits of a channel, so a value above 255 would wrap round
            // to a dark one without this clamp.
            auto clamp8 = [](double c) {
                return std::clamp(static_cast<int>(std::lround(c)), 0, 255);
            };
            line[x] = qRgb(clamp8(r), clamp8(g), clamp8(b));
        }
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// About window banner.

const QColor kGold(0xe8, 0xc0, 0x5a);
const QColor kGoldDark(0x9c, 0x74, 0x1c);
const QColor kNavy(0x12, 0x2a, 0x5c);

QPainterPath starPath(QPointF c, double outer, double inner)
{
    // Ten points at steps of 36 degrees, alternating between the outer and the inner radius, with
    // the first tip pointing up.
    QPolygonF poly;
    for (int i = 0; i < 10; ++i) {
        const double a = -kPi / 2.0 + i * kPi / 5.0;
        const double r = (i % 2 == 0) ? outer : inner;
        poly << c + QPointF(r * std::cos(a), r * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

void drawSeal(QPainter& p, QPointF c, double r)
{
    // The seal is painted from the outside in, each layer over the one before: gold ring, notches,
    // blue field, book, star. Most sizes are fractions of r, but the notches and pen widths are in
    // fixed pixels.
    QRadialGradient ring(c - QPointF(r * 0.3, r * 0.35), r * 1.4);
    ring.setColorAt(0.0, QColor(0xff, 0xe9, 0xa8));
    ring.setColorAt(0.6, kGold);
    ring.setColorAt(1.0, kGoldDark);
    p.setPen(QPen(QColor(0x6a, 0x4c, 0x10), 1.5));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);

    // Notched border like an embossed seal.
    p.setPen(QPen(kGoldDark, 1.2));
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2.0 * kPi / 48.0;
        const QPointF dir(std::cos(a), std::sin(a));
        // The 48 notches are 7.5 degrees apart. At the radius of 48 used by the banner they run
        // from 46.5 to 43.5, clear of the blue field, which ends near 36.5.
        p.drawLine(c + dir * (r - 1.5), c + dir * (r - 4.5));
    }

    QRadialGradient field(c - QPointF(r * 0.2, r * 0.25), r);
    field.setColorAt(0.0, QColor(0x3a, 0x66, 0xb4));
    field.setColorAt(1.0, kNavy);
    p.setPen(QPen(QColor(0xf6, 0xdc, 0x90), 1.5));
    p.setBrush(field);
    p.drawEllipse(c, r * 0.76, r * 0.76);

    // An open book with a star above it.
    const double bw = r * 0.42;
    // The lower end of the fold between the pages. The book is measured from here, and bw is the
    // width of one page, not of the whole book.
    const QPointF spine(c.x(), c.y() + r * 0.36);
    QPainterPath book;
    book.moveTo(spine);
    book.quadTo(QPointF(c.x() - bw * 0.5, spine.y() - bw * 0.28),
                QPointF(c.x() - bw, spine.y() - bw * 0.08));
    book.lineTo(c.x() - bw, spine.y() - bw * 0.62);
    // The two curves along the top meet above the spine at 0.55 of bw; the fold line drawn further
    // down ends at that same point, so the two must change together.
    book.quadTo(c.x() - bw * 0.5, spine.y() - bw * 0.82, spine.x(), spine.y() - bw * 0.55);
    book.quadTo(c.x() + bw * 0.5, spine.y() - bw * 0.82, c.x() + bw, spine.y() - bw * 0.62);
    book.lineTo(c.x() + bw, spine.y() - bw * 0.08);
    book.quadTo(QPointF(c.x() + bw * 0.5, spine.y() - bw * 0.28), spine);
    book.closeSubpath();
    p.setPen(QPen(kGoldDark, 1.0));
    p.setBrush(QColor(0xfb, 0xf3, 0xdc));
    p.drawPath(book);
    p.drawLine(spine, QPointF(spine.x(), spine.y() - bw * 0.55));
    p.setPen(QPen(QColor(0xb0, 0xa0, 0x80), 0.8));
    for (int i = 1; i <= 2; ++i) {
        // Two lines of writing per page, at 0.35 and 0.48 of bw above the lower end of the spine.
        // They sink slightly towards the fold, as an open page does.
        const double dy = spine.y() - bw * (0.22 + 0.13 * i);
        p.drawLine(QPointF(c.x() - bw * 0.8, dy), QPointF(c.x() - bw * 0.2, dy + bw * 0.05));
        p.drawLine(QPointF(c.x() + bw * 0.2, dy + bw * 0.05), QPointF(c.x() + bw * 0.8, dy));
    }

    p.setPen(QPen(kGoldDark, 1.0));
    p.setBrush(kGold);
    p.drawPath(starPath(QPointF(c.x(), c.y() - r * 0.28), r * 0.27, r * 0.11));
}

void drawBell(QPainter& p, QPointF top, double h)
{
    // Sizes are fractions of h measured down from top. The loop is painted first so that the body
    // hides its lower part, and the clapper last, just below the rim at 0.8 of h.
    const double w = h * 0.9;
    QPainterPath bell;
    bell.moveTo(top.x() - w * 0.18, top.y() + h * 0.12);
    bell.cubicTo(top.x() - w * 0.36, top.y() + h * 0.15, top.x() - w * 0.3, top.y() + h * 0.6,
                 top.x() - w * 0.5, top.y() + h * 0.8);
    bell.lineTo(top.x() + w * 0.5, top.y() + h * 0.8);
    bell.cubicTo(top.x() + w * 0.3, top.y() + h * 0.6, top.x() + w * 0.36, top.y() + h * 0.15,
                 top.x() + w * 0.18, top.y() + h * 0.12);
    bell.quadTo(top.x(), top.y() + h * 0.06, top.x() - w * 0.18, top.y() + h * 0.12);
    bell.closeSubpath();

    QLinearGradient gold(top.x() - w * 0.5, 0.0, top.x() + w * 0.5, 0.0);
    gold.setColorAt(0.0, kGoldDark);
    gold.setColorAt(0.35, QColor(0xff, 0xea, 0xa6));
    gold.setColorAt(1.0, kGoldDark);
    p.setPen(QPen(QColor(0x5a, 0x40, 0x0c), 1.2));
    p.setBrush(QColor(0xd8, 0xb0, 0x50));
    p.drawEllipse(QPointF(top.x(), top.y() + h * 0.06), w * 0.09, h * 0.07);
    p.setBrush(gold);
    p.drawPath(bell);
    p.drawEllipse(QPointF(top.x(), top.y() + h * 0.88), w * 0.11, h * 0.08);
    p.setPen(QPen(QColor(0x5a, 0x40, 0x0c), 1.0));
    p.drawLine(QPointF(top.x() - w * 0.47, top.y() + h * 0.74),
               QPointF(top.x() + w * 0.47, top.y() + h * 0.74));
}

void drawSchoolBuilding(QPainter& p, const QRectF& area)
{
    // Takes the main lines from the area. For the banner's 122 x 100 box the ground is at y = 116,
    // the top of the wall at 60, the ridge at 40 and the tip of the pole at 16. The flag, eaves
    // and steps have sizes in fixed pixels and do not grow with the area.
    const double left = area.left();
    const double base = area.bottom();
    const double w = area.width();
    const double wallTop = base - area.height() * 0.56;

    // Flag on a pole above the roof.
    const double poleX = left + w * 0.5;
    const double roofTop = wallTop - area.height() * 0.2;
    const double poleTop = area.top();
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), 1.4));
    // The pole reaches 2 pixels below the ridge, and the roof painted later hides its foot, so no
    // gap can show between them.
    p.drawLine(QPointF(poleX, roofTop + 2.0), QPointF(poleX, poleTop));
    QPainterPath flag;
    flag.moveTo(poleX + 0.7, poleTop + 1.0);
    flag.cubicTo(poleX + 8.0, poleTop - 2.0, poleX + 12.0, poleTop + 4.0, poleX + 20.0,
                 poleTop + 1.5);
    flag.lineTo(poleX + 20.0, poleTop + 11.5);
    flag.cubicTo(poleX + 12.0, poleTop + 14.0, poleX + 8.0, poleTop + 8.0, poleX + 0.7,
                 poleTop + 11.0);
    flag.closeSubpath();
    p.setPen(QPen(QColor(0x7a, 0x14, 0x14), 0.8));
    p.setBrush(QColor(0xd6, 0x34, 0x2c));
    p.drawPath(flag);

    // Roof.
    QPolygonF roof;
    // The eaves stick out 4 pixels on either side and reach 1 pixel below the top of the wall. The
    // facade is painted afterwards and covers that overlap.
    roof << QPointF(left - 4.0, wallTop + 1.0) << QPointF(poleX, roofTop)
         << QPointF(left + w + 4.0, wallTop + 1.0);
    p.setPen(QPen(QColor(0x4a, 0x1c, 0x14), 1.2));
    QLinearGradient roofFill(0.0, roofTop, 0.0, wallTop);
    roofFill.setColorAt(0.0, QColor(0xc0, 0x54, 0x3c));
    roofFill.setColorAt(1.0, QColor(0x8c, 0x32, 0x24));
    p.setBrush(roofFill);
    p.drawPolygon(roof);
    // Round window in the gable.
    p.setPen(QPen(QColor(0x4a, 0x1c, 0x14), 1.0));
    p.setBrush(QColor(0xfa, 0xe8, 0xa8));
    p.drawEllipse(QPointF(poleX, wallTop - (wallTop - roofTop) * 0.42), 3.2, 3.2);

    // Facade.
    const QRectF wall(left, wallTop, w, base - wallTop);
    QLinearGradient wallFill(0.0, wallTop, 0.0, base);
    wallFill.setColorAt(0.0, QColor(0xfb, 0xf1, 0xd8));
    wallFill.setColorAt(1.0, QColor(0xe2, 0xcf, 0xa4));
    p.setPen(QPen(QColor(0x6a, 0x58, 0x3a), 1.2));
    p.setBrush(wallFill);
    p.drawRect(wall);

    // Two storeys of windows around a central door.
    const QColor glass(0x8e, 0xc4, 0xf0);
    const double winW = w * 0.11;
    const double winH = wall.height() * 0.26;
    // Left edges as fractions of the width. With windows 0.11 wide they mirror about the middle
    // (0.08 to 0.19 against 0.81 to 0.92) and leave 0.42 to 0.58 free for the door.
    const double cols[] = {0.08, 0.25, 0.64, 0.81};
    p.setPen(QPen(QColor(0x3a, 0x4a, 0x6a), 1.0));
    // Windows are 0.26 of the wall high, so the storeys take 0.14 to 0.40 and 0.56 to 0.82 and do
    // not touch.
    for (double row : {0.14, 0.56}) {
        for (double col : cols) {
            const QRectF win(left + w * col, wallTop + wall.height() * row, winW, winH);
            QLinearGradient pane(0.0, win.top(), 0.0, win.bottom());
            pane.setColorAt(0.0, glass.lighter(125));
            pane.setColorAt(1.0, glass.darker(115));
            p.setBrush(pane);
            p.drawRect(win);
            p.drawLine(QPointF(win.center().x(), win.top()),
                       QPointF(win.center().x(), win.bottom()));
            p.drawLine(QPointF(win.left(), win.center().y()),
                       QPointF(win.right(), win.center().y()));
        }
    }
    // Window above the door.
    p.setBrush(glass);
    p.drawRect(QRectF(poleX - winW * 0.5, wallTop + wall.height() * 0.14, winW, winH));

    const QRectF door(poleX - w * 0.08, base - wall.height() * 0.42, w * 0.16,
                      wall.height() * 0.42);
    QPainterPath doorPath;
    doorPath.moveTo(door.bottomLeft());
    doorPath.lineTo(door.left(), door.top() + door.width() / 2.0);
    // The arch is the upper half of a square as wide as the door. Starting at 180 degrees and
    // sweeping -180 goes clockwise over the top, from the left jamb to the right one.
    doorPath.arcTo(QRectF(door.left(), door.top(), door.width(), door.width()), 180.0, -180.0);
    doorPath.lineTo(door.bottomRight());
    doorPath.closeSubpath();
    p.setPen(QPen(QColor(0x3a, 0x22, 0x10), 1.0));
    p.setBrush(QColor(0x7a, 0x4a, 0x24));
    p.drawPath(doorPath);
    p.drawLine(QPointF(door.center().x(), door.top() + 2.0),
               QPointF(door.center().x(), door.bottom()));

    // Steps.
    p.setPen(QPen(QColor(0x70, 0x70, 0x74), 1.0));
    p.setBrush(QColor(0xc8, 0xc8, 0xcc));
    p.drawRect(QRectF(door.left() - 4.0, base - 1.0, door.width() + 8.0, 3.0));
}

QImage drawBanner()
{
    const int w = 628;
    const int h = 130;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    beginPainter(p);

    QLinearGradient sky(0.0, 0.0, 0.0, h);
    sky.setColorAt(0.0, QColor(0x1c, 0x3c, 0x7c));
    sky.setColorAt(1.0, QColor(0x0e, 0x22, 0x4c));
    // Covers the whole image, which is needed because a new QImage has undefined contents. The
    // glow that follows is partly transparent and has to lie on top of it.
    p.fillRect(img.rect(), sky);
    // A soft lighter band behind the name.
    QRadialGradient glow(QPointF(w * 0.45, h * 0.45), w * 0.38);
    glow.setColorAt(0.0, QColor(0x5a, 0x86, 0xc8, 110));
    glow.setColorAt(1.0, QColor(0x5a, 0x86, 0xc8, 0));
    p.fillRect(img.rect(), glow);

    // Gold rules along the top and bottom edges.
    p.setPen(QPen(kGold, 2.0));
    p.drawLine(QPointF(0.0, 4.0), QPointF(w, 4.0));
    p.drawLine(QPointF(0.0, h - 4.0), QPointF(w, h - 4.0));
    p.setPen(QPen(kGoldDark, 1.0));
    p.drawLine(QPointF(0.0, 7.5), QPointF(w, 7.5));
    p.drawLine(QPointF(0.0, h - 7.5), QPointF(w, h - 7.5));

    drawSeal(p, QPointF(66.0, h / 2.0), 48.0);

    QFont nameFont(QStringLiteral("DejaVu Serif"));
    nameFont.setBold(true);
    nameFont.setPixelSize(27);
    const QFontInfo info(nameFont);
    // QFontInfo tells which font was really matched. A substitute gives a warning and not a
    // failure: the name is still drawn and fitted below, but the picture will differ from one made
    // with the intended font.
    if (info.family() != QStringLiteral("DejaVu Serif"))
        std::fprintf(stderr, "warning: DejaVu Serif not found, using %s\n",
                     qPrintable(info.family()));
    const QString name = QStringLiteral("Example School No. 1");
    QFontMetricsF fm(nameFont);
    const double textLeft = 130.0;
    const double textRight = 452.0;
    // Shrinks the name a pixel at a time until it fits the 322 pixels between the seal and the
    // building, and stops at 12 pixels even if it is still too wide. The metrics keep the font
    // they were made with, so they must be made anew after a change.
    while (fm.horizontalAdvance(name) > textRight - textLeft && nameFont.pixelSize() > 12) {
        nameFont.setPixelSize(nameFont.pixelSize() - 1);
        fm = QFontMetricsF(nameFont);
    }
    const double textX = textLeft + (textRight - textLeft - fm.horizontalAdvance(name)) / 2.0;
    const double baseline = 62.0;
    QPainterPath text;
    // The name is turned into a path so that it can be filled with a gradient and drawn once more,
    // shifted by 1.5 pixels, as its shadow. The shadow has to go first.
    text.addText(textX, baseline, nameFont, name);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawPath(text.translated(1.5, 1.5));
    QLinearGradient gold(0.0, baseline - fm.ascent(), 0.0, baseline);
    gold.setColorAt(0.0, QColor(0xff, 0xf0, 0xbc));
    gold.setColorAt(1.0, kGold);
    p.setBrush(gold);
    p.drawPath(text);

    // Subtitle line with the bell between two rules.
    QFont small(QStringLiteral("DejaVu Serif"));
    small.setItalic(true);
    small.setPixelSize(13);
    const QString motto = QStringLiteral("Learning together since 1962");
    const QFontMetricsF sfm(small);
    const double mottoX = textLeft + (textRight - textLeft - sfm.horizontalAdvance(motto)) / 2.0;
    p.setFont(small);
    // drawText takes its colour from the pen, and the pen was switched off for the name, so it
    // must be set again here.
    p.setPen(QColor(0xd6, 0xe2, 0xf6));
    p.drawText(QPointF(mottoX, 108.0), motto);

    // The middle of the text column, x = 291. The rules stop 18 pixels short of it on either side;
    // the bell is 23.4 wide and needs 11.7 of them.
    const double mid = (textLeft + textRight) / 2.0;
    p.setPen(QPen(kGold, 1.2));
    p.drawLine(QPointF(textLeft + 30.0, 84.0), QPointF(mid - 18.0, 84.0));
    p.drawLine(QPointF(mid + 18.0, 84.0), QPointF(textRight - 30.0, 84.0));
    drawBell(p, QPointF(mid, 70.0), 26.0);

    drawSchoolBuilding(p, QRectF(486.0, 16.0, 122.0, 100.0));
    return img;
}

// ---------------------------------------------------------------------------------------------
// Placeholder portraits: a plain head-and-shoulders silhouette, no face.

struct PortraitColours
{
    // drawAll fills these four by position, so their order must stay as it is.
    QColor backTop;
    QColor backBottom;
    QColor figure;
    QColor figureEdge;
};

QImage drawPortrait(const PortraitColours& colours)
{
    const int w = 100;
    const int h = 134;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    beginPainter(p);
    QLinearGradient back(0.0, 0.0, 0.0, h);
    back.setColorAt(0.0, colours.backTop);
    back.setColorAt(1.0, colours.backBottom);
    p.fillRect(img.rect(), back);
    // Centred on the head, so the figure stands out from the background.
    QRadialGradient halo(QPointF(w / 2.0, 52.0), 60.0);
    halo.setColorAt(0.0, QColor(255, 255, 255, 60));
    halo.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), halo);

    QPainterPath shoulders;
    // The outline starts and ends 2 pixels below the picture, so its lower edge falls outside and
    // the figure seems to go on past the frame.
    shoulders.moveTo(4.0, h + 2.0);
    shoulders.cubicTo(6.0, 104.0, 22.0, 92.0, 40.0, 88.0);
    shoulders.lineTo(60.0, 88.0);
    shoulders.cubicTo(78.0, 92.0, 94.0, 104.0, 96.0, h + 2.0);
    shoulders.closeSubpath();
    QPainterPath neck = rectPath(QRectF(41.0, 70.0, 18.0, 22.0), 4.0);
    QPainterPath head;
    head.addEllipse(QPointF(50.0, 52.0), 19.0, 24.0);
    // The neck overlaps both the head and the shoulders. Uniting the three gives one outline;
    // drawn separately they would show lines where they meet.
    const QPainterPath figure = shoulders.united(neck).united(head).simplified();

    QLinearGradient shade(20.0, 0.0, 80.0, 0.0);
    shade.setColorAt(0.0, colours.figure.lighter(118));
    shade.setColorAt(1.0, colours.figure);
    p.setPen(QPen(colours.figureEdge, 1.2));
    p.setBrush(shade);
    p.drawPath(figure);
    return img;
}

void drawAll()
{
    // Draws and saves one picture after another. The file names are relative to g_outDir, which
    // must be set before this is called, and a failed save does not stop the rest.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        savePng(drawGear(size), QStringLiteral("icons/morvando-%1.png").arg(size));
    savePng(drawTools(), QStringLiteral("icons/tools-48.png"));
    for (int size : {16, 24, 32, 48})
        savePng(drawHelp(size), QStringLiteral("icons/help-%1.png").arg(size));
    savePng(drawDrive(), QStringLiteral("icons/drive-16.png"));
    savePng(drawFolder(false), QStringLiteral("icons/folder-16.png"));
    savePng(drawFolder(true), QStringLiteral("icons/folder-open-16.png"));

    savePng(drawGreenGlyph(checkShape()), QStringLiteral("glyphs/ok.png"));
    savePng(embossed(checkShape(), 18, 18), QStringLiteral("glyphs/ok-disabled.png"));
    savePng(drawGreenGlyph(runnerShape()), QStringLiteral("glyphs/ignore.png"));
    savePng(embossed(runnerShape(), 18, 18), QStringLiteral("glyphs/ignore-disabled.png"));

    saveJpeg(drawPlanks(1100, 690), QStringLiteral("pictures/background.jpg"));
    saveJpeg(drawBanner(), QStringLiteral("pictures/banner.jpg"));
    saveJpeg(drawPortrait({QColor(0xc8, 0xd8, 0xea), QColor(0x6e, 0x8c, 0xb0),
                           QColor(0x2a, 0x3a, 0x56), QColor(0x18, 0x22, 0x36)}),
             QStringLiteral("pictures/portrait1.jpg"));
    saveJpeg(drawPortrait({QColor(0xe0, 0xec, 0xdc), QColor(0x86, 0xa8, 0x8c),
                           QColor(0x34, 0x4c, 0x40), QColor(0x1c, 0x2c, 0x24)}),
             QStringLiteral("pictures/portrait2.jpg"));
}

} // namespace

// Exit codes: 0 when all files were written, 1 when at least one failed, 2 for a wrong number of
// arguments.
int main(int argc, char** argv)
{
    // Needed before any font is used, so it comes ahead of the drawing. It also removes Qt's own
    // options, such as -platform and its value, from argc and argv, which is why the arguments are
    // counted after it.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_assets OUTPUT_DIR\n");
        return 2;
    }
    // Made absolute once, so a relative argument is taken from the folder the tool was started in.
    g_outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    drawAll();
    return g_failures == 0 ? 0 : 1;
}
