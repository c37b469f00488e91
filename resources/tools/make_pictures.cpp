// Draws the device's 1-bit pictures and writes them as PBM text files, one per picture, into the
// folder given as the argument (resources/pictures). Not part of the normal build: run it after a
// change of the artwork here and commit the pictures it writes.
//
//   cmake --build build --target make_pictures && build/resources/make_pictures resources/pictures

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "display/drawing_surface.h"

namespace {

// A picture being drawn: true is a lit pixel.
class Canvas {
  public:
    // Pixels start dark and are kept row by row, so (x, y) sits at index y * w + x.
    Canvas(int width, int height) : w(width), h(height), pixels(std::size_t(width * height), false) {}

    // Points outside the canvas are dropped without a word, so the shapes built on this may run
    // over an edge and are simply cut there.
    void Set(int x, int y, bool lit = true) {
        if (x >= 0 && x < w && y >= 0 && y < h) pixels[std::size_t(y * w + x)] = lit;
    }
    // Unlike Set this makes no range check: x and y must lie inside the canvas, as they do in
    // Write's loops.
    bool Get(int x, int y) const { return pixels[std::size_t(y * w + x)]; }

    // Bresenham's line for any direction, with both end points drawn. Line(2, 1, 9, 5) starts with
    // err 3 and lights (2,1), (3,2), (4,2), (5,3), (6,3), (7,4), (8,4) and (9,5). Equal end points
    // give one pixel.
    void Line(int x0, int y0, int x1, int y1) {
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            Set(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            // Taken once for both tests, because the first branch changes err. Both may hold in
            // one round, which makes a diagonal step.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // The far edges lie at x + bw - 1 and y + bh - 1, so Box(0, 0, 64, 128) in Logo ends on column
    // 63 and row 127, the canvas's last.
    void Box(int x, int y, int bw, int bh) {  // outline, one pixel
        Line(x, y, x + bw - 1, y);
        Line(x, y + bh - 1, x + bw - 1, y + bh - 1);
        Line(x, y, x, y + bh - 1);
        Line(x + bw - 1, y, x + bw - 1, y + bh - 1);
    }
    // With lit false this cuts a dark rectangle out of what is drawn; a width or height of zero or
    // less draws nothing.
    void Fill(int x, int y, int bw, int bh, bool lit = true) {
        for (int j = y; j < y + bh; ++j)
            for (int i = x; i < x + bw; ++i) Set(i, j, lit);
    }
    // A ring between two ellipses about (cx, cy), radii in half pixels so that even widths centre.
    void Ellipse(double cx, double cy, double rx, double ry, double thickness) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                const double d = std::sqrt(u * u + v * v);
                const double inner = 1.0 - thickness / std::min(rx, ry);
                if (d <= 1.0 && d >= inner) Set(x, y);
            }
    }
    void FilledEllipse(double cx, double cy, double rx, double ry, bool lit = true) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pixel's centre is tested, so a whole-number cx falls between two columns and
                // the shape comes out symmetric: the duck's body in Logo, with cx 34 and rx 11,
                // lights columns 23 to 44.
                const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                if (u * u + v * v <= 1.0) Set(x, y, lit);
            }
    }
    // ASCII art: '#' lit, anything else left as it is.
    void Art(int x, int y, std::initializer_list<const char*> rows, int scale = 1) {
        int j = 0;
        for (const char* row : rows) {
            // A row ends at its own terminating zero, so rows may differ in length. With scale 2 a
            // '#' becomes a 2 x 2 block, and a 5 x 7 letter takes 10 x 14 pixels.
            for (int i = 0; row[i]; ++i)
                if (row[i] == '#') Fill(x + i * scale, y + j * scale, scale, scale);
            ++j;
        }
    }
    // Text in the shipped face, unsmoothed, its cell's top-left corner at (x, y).
    void Text(int x, int y, const QString& text, int pointSize) {
        // The text is drawn on a separate surface of the canvas's size and only its lit pixels are
        // copied, so it lies over the existing picture without darkening it. What runs past the
        // canvas is lost.
        DrawingSurface s(w, h);
        s.SetFont(pointSize);
        s.DrawText(x, y, text, Lime);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (s.IsLit(i, j)) Set(i, j);
    }
    // Measures by drawing at the left edge and finding the rightmost lit column. Blank space after
    // the last letter is not counted, blank space before the first is, and a text without lit
    // pixels gives 0.
    int TextWidth(const QString& text, int pointSize) const {
        // Four times the canvas's width leaves room to measure a text wider than the picture: up
        // to 256 pixels for a canvas of 64.
        DrawingSurface s(w * 4, h);
        s.SetFont(pointSize);
        s.DrawText(0, 0, text, Lime);
        int right = 0;
        for (int j = 0; j < s.Height(); ++j)
            for (int i = 0; i < s.Width(); ++i)
                if (s.IsLit(i, j)) right = std::max(right, i + 1);
        return right;
    }

    // Write reads these directly. The index y * w + x holds only while they match the size the
    // pixels were allocated for.
    int w, h;
    std::vector<bool> pixels;
};

// A 5 x 7 capital letter.
using Letter = std::initializer_list<const char*>;
// The shapes are Cyrillic: this one has two legs and a top bar, as in П. At namespace scope the
// rows behind an initializer_list live as long as the variable, so Pause56 may point to them.
const Letter CapitalP = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#"};
const Letter CapitalA = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
const Letter CapitalU = {"#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###."};
const Letter CapitalZ = {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."};

// Writes one picture as NAME.pbm, replacing an older file. Returns false when the file cannot be
// opened, for example because the folder does not exist (it is not created here), or when fewer
// bytes are taken than were given.
bool Write(const QString& folder, const char* name, const Canvas& c) {
    std::string text = "P1\n# " + std::string(name) + ": 0 is a lit pixel, 1 a dark one\n" +
                       std::to_string(c.w) + " " + std::to_string(c.h) + "\n";
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // In a P1 file 1 is black and 0 is white, so a lit pixel goes out as 0 and an image
            // viewer shows it bright.
            text += c.Get(x, y) ? '0' : '1';
            text += x + 1 < c.w ? ' ' : '\n';
        }
    }
    QFile f(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".pbm")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// The plain label background: a dotted rule along the top and bottom edges.
Canvas Label0() {
    Canvas c(64, 32);
    // Even columns 0 to 62 are lit, which gives 32 dots on the first row and 32 on the last.
    for (int x = 0; x < 64; x += 2) {
        c.Set(x, 0);
        c.Set(x, 31);
    }
    return c;
}

// The framed label background: a one-pixel frame whose top-left corner is bevelled.
Canvas Label1() {
    Canvas c(64, 32);
    // The top edge starts at column 5 and the left edge at row 5; the diagonal from (0, 5) to (5,
    // 0) joins them, and the corner outside it stays dark.
    constexpr int bevel = 5;
    c.Line(bevel, 0, 63, 0);
    c.Line(63, 0, 63, 31);
    c.Line(0, 31, 63, 31);
    c.Line(0, bevel, 0, 31);
    c.Line(0, bevel, bevel, 0);
    return c;
}

// Small icons, drawn pixel by pixel.
void Bell(Canvas& c, int x, int y) {
    // The art is 16 x 13, the full canvas of Ring and NoRing.
    c.Art(x, y,
          {
              ".......##.......",
              ".....######.....",
              "....##....##....",
              "...##......##...",
              "...#........#...",
              "...#........#...",
              "...#........#...",
              "..##........##..",
              "..#..........#..",
              ".##..........##.",
              "################",
              "......####......",
              ".......##.......",
          });
}

Canvas Ring() {
    Canvas c(16, 13);
    Bell(c, 0, 0);
    return c;
}

Canvas NoRing() {
    Canvas c(16, 13);
    Bell(c, 0, 0);
    // The bell has to be there first, since the third pixel of each row darkens part of it. In the
    // last row, i = 12, the stroke lights columns 13 and 14 and clears 15, the canvas's last
    // column.
    for (int i = 0; i < 13; ++i) {  // the stroke, cut out of the bell on one side so it reads
        c.Set(1 + i, i);
        c.Set(2 + i, i);
        c.Set(3 + i, i, false);
    }
    return c;
}

// An hourglass lying on its side between its two end plates, the sand run into the right bulb.
Canvas Timer() {
    Canvas c(22, 13);
    c.Fill(0, 0, 2, 13);
    c.Fill(20, 0, 2, 13);
    c.Line(2, 1, 9, 5);
    c.Line(2, 11, 9, 7);
    c.Line(19, 1, 12, 5);
    c.Line(19, 11, 12, 7);
    // The neck: two short walls on rows 5 and 7 with row 6 left dark between them, joining the
    // sloping sides that end at columns 9 and 12.
    c.Fill(9, 5, 4, 1);
    c.Fill(9, 7, 4, 1);
    // The sand widens with the bulb: column 15 gets rows 5 to 7, column 19 rows 3 to 9. It stays
    // inside the walls, which stand on row 3 at column 15 and on row 1 at column 19.
    for (int x = 15; x < 20; ++x)  // the sand, filling the bulb's wide end
        for (int y = 2; y < 11; ++y)
            if (std::abs(y - 6) * 2 <= x - 12) c.Set(x, y);
    return c;
}

Canvas Stopwatch() {
    Canvas c(23, 15);
    c.Art(0, 0,
          {
              ".........#####.........",
              "...........#...........",
              ".......#########....#..",
              ".....###.......###.###.",
              "....##...........###...",
              "...##......#......##...",
              "...#.......#.......#...",
              "..##.......#.......##..",
              "..#........#........#..",
              "..##........#......##..",
              "...#.........#.....#...",
              "...##.............##...",
              "....##...........##....",
              ".....###.......###.....",
              ".......#########.......",
          });
    return c;
}

Canvas Infinity() {
    Canvas c(35, 15);
    // A lemniscate traced with a pen of 2 x 2 pixels, stretched to fill the picture.
    constexpr double Pi = 3.14159265358979;
    // Neighbouring steps are far less than a pixel apart, so the pen leaves no gaps; drawing the
    // same pixel again does no harm.
    for (int i = 0; i < 2000; ++i) {
        const double t = 2 * Pi * i / 2000;
        const double d = 1 + std::sin(t) * std::sin(t);
        const double x = std::cos(t) / d, y = std::sin(t) * std::cos(t) / d;  // x in -1..1, y in -0.35..0.35
        // The factors leave a margin of one pixel all round: x = -1 and 1 give px 1 and 32, and
        // the pen reaches column 33 of 0 to 34; py runs from 1 to 12, and the pen reaches row 13
        // of 0 to 14.
        const int px = int(std::lround(16.5 + x * 15.6)), py = int(std::lround(6.5 + y / 0.3536 * 5.6));
        c.Fill(px, py, 2, 2);
    }
    return c;
}

// "пауза" in small letters, 35 x 8.
Canvas Pause() {
    Canvas c(35, 8);
    // The art is 33 x 7, so it leaves a dark column at either side and a dark row above, while the
    // tail of the third letter reaches the bottom row.
    c.Art(1, 1,
          {
              "#####...###...#...#...###....###.",
              "#...#......#..#...#..#...#......#",
              "#...#...####..#...#....##....####",
              "#...#..#...#..#...#..#...#..#...#",
              "#...#...####...####...###....####",
              "...................#.............",
              "...............####..............",
          });
    return c;
}

Canvas Pause56() {
    Canvas c(56, 16);
    int x = 1;
    // Each doubled letter is 10 wide and the step is 11, which leaves one dark column between
    // letters. They start at 1, 12, 23, 34 and 45, and the last ends at column 54 of 0 to 55.
    for (const Letter* letter : {&CapitalP, &CapitalA, &CapitalU, &CapitalZ, &CapitalA}) {
        c.Art(x, 1, *letter, 2);
        x += 11;
    }
    return c;
}

// The empty battery with a cross, standing (TOLM-6) or lying (TOLM-56).
Canvas BadPower(int w, int h) {
    Canvas c(w, h);
    // The shape follows from the size alone: taller than wide stands, and anything else, a square
    // included, lies.
    const bool standing = h > w;
    const int t = 3;  // wall thickness
    if (standing) {
        const int capW = w / 3;
        c.Fill((w - capW) / 2, 2, capW, 6);
        // Nested outlines make the wall: each is one pixel further in on every side, so its width
        // and height shrink by two. The outermost begins on row 8, right under the cap, which
        // fills rows 2 to 7.
        for (int i = 0; i < t; ++i) c.Box(4 + i, 8 + i, w - 8 - 2 * i, h - 10 - 2 * i);
        // Height and width of the cross are equal, so its strokes run at 45 degrees. For 48 x 90
        // it spans (12, 37) to (35, 60), near the middle of the body.
        const int x0 = 12, x1 = w - 13, y0 = 8 + (h - 10) / 2 - (x1 - x0) / 2, y1 = y0 + (x1 - x0);
        // Three copies shifted by one column make the strokes three pixels wide.
        for (int d = -1; d <= 1; ++d) {
            c.Line(x0 + d, y0, x1 + d, y1);
            c.Line(x1 + d, y0, x0 + d, y1);
        }
    } else {
        const int capH = h / 3;
        // The cap begins at column w - 8, just right of the body, whose last column is w - 9: 82
        // and 81 for a width of 90.
        c.Fill(w - 8, (h - capH) / 2, 6, capH);
        for (int i = 0; i < t; ++i) c.Box(2 + i, 3 + i, w - 10 - 2 * i, h - 6 - 2 * i);
        const int bodyW = w - 10, y0 = 10, y1 = h - 11;
        // Here the height sets the cross's size and x is centred on the body: for 90 x 40 it spans
        // (33, 10) to (52, 29).
        const int x0 = 2 + bodyW / 2 - (y1 - y0) / 2, x1 = x0 + (y1 - y0);
        for (int d = -1; d <= 1; ++d) {
            c.Line(x0 + d, y0, x1 + d, y1);
            c.Line(x1 + d, y0, x0 + d, y1);
        }
    }
    return c;
}

// The large hourglass whose time has run out, with rays around it.
Canvas TimerEndWork() {
    Canvas c(37, 43);
    const int cx = 18, top = 8, bottom = 34, half = 9;
    c.Fill(cx - half - 2, top - 2, 2 * half + 5, 2);
    c.Fill(cx - half - 2, bottom + 1, 2 * half + 5, 2);
    for (int y = top; y <= bottom; ++y) {
        const int mid = (top + bottom) / 2;
        // Half the inner width, shrinking linearly from 9 at both ends to the neck at row 21. Next
        // to the neck the whole-number division gives 0 (9 * 1 / 13), and max keeps it at 1 so
        // that the two walls do not merge.
        const int spread =
            std::max(1, half - std::abs(y - mid) == half ? 1 : half * std::abs(y - mid) / (mid - top));
        c.Set(cx - spread, y);
        c.Set(cx + spread, y);
        c.Set(cx - spread - 1, y);
        c.Set(cx + spread + 1, y);
        // The width 2 * spread - 1 fills exactly the gap between the walls: on row 25 spread is 2,
        // the inner walls stand at columns 16 and 20, and 17 to 19 are filled.
        if (y > mid + 3) c.Fill(cx - spread + 1, y, 2 * spread - 1, 1);  // the sand, all run down
    }
    // Two last grains below the neck, on rows 22 and 23; the heap starts on row 25.
    c.Set(cx, (top + bottom) / 2 + 1);
    c.Set(cx, (top + bottom) / 2 + 2);
    // Rays.
    for (auto [x0, y0, x1, y1] : std::initializer_list<std::array<int, 4>>{{2, 21, 5, 21},
                                                                           {31, 21, 34, 21},
                                                                           {3, 8, 6, 11},
                                                                           {33, 8, 30, 11},
                                                                           {3, 34, 6, 31},
                                                                           {33, 34, 30, 31},
                                                                           {18, 0, 18, 3},
                                                                           {18, 39, 18, 42}})
        c.Line(x0, y0, x1, y1);
    return c;
}

// A duck swimming on a line of water, facing left; its top-left corner at (x, y), 28 x 20.
void Duck(Canvas& c, int x, int y) {
    // Order matters here: the lit parts overlap freely, and the eye and the wing are cut out of
    // them afterwards. A later lit shape over those places would wipe them out.
    c.FilledEllipse(x + 16.0, y + 13.0, 11.0, 5.0);          // body
    c.FilledEllipse(x + 8.0, y + 5.0, 4.5, 4.5);             // head
    c.Fill(x + 7, y + 7, 5, 5);                              // neck
    c.Art(x, y + 3, {"....", "####", ".###"});               // beak
    c.Set(x + 7, y + 4, false);                              // eye
    c.Art(x + 24, y + 5, {"...#", "..##", ".###", "####"});  // tail, raised
    c.Line(x + 13, y + 12, x + 19, y + 15);                  // the wing's edge
    c.Line(x + 19, y + 15, x + 23, y + 12);
    // The wing shows as dark dots in the lit body: from (13, 12) down to (19, 15) relative to the
    // corner, then up through (20, 14) and (21, 13) to (22, 12).
    for (int i = 0; i < 4; ++i) c.Set(x + 13 + 2 * i, y + 12 + i, false);
    for (int i = 0; i < 3; ++i) c.Set(x + 19 + i + 1, y + 14 - i, false);
    for (int i = 0; i < 28; i += 4) c.Fill(x + i, y + 19, 2, 1);  // water
}

Canvas Logo() {
    Canvas c(64, 128);
    c.Box(0, 0, 64, 128);
    c.Box(2, 2, 60, 124);
    // At 28 pixels wide the duck covers columns 18 to 45, with 18 columns free on either side.
    Duck(c, 18, 12);
    const QString name = QStringLiteral("ТОЛМ");
    c.Text((64 - c.TextWidth(name, 14)) / 2, 48, name, 14);
    const QString model = QStringLiteral("6");
    c.Text((64 - c.TextWidth(model, 36)) / 2, 70, model, 36);
    return c;
}

Canvas Logo56() {
    Canvas c(128, 64);
    c.Box(0, 0, 128, 64);
    c.Box(2, 2, 124, 60);
    Duck(c, 7, 22);
    // The name and the model centred in the room right of the duck.
    const QString name = QStringLiteral("ТОЛМ"), model = QStringLiteral("56");
    // The duck ends at column 34; the texts are centred in the 86 columns from 38 to 123, short of
    // the inner frame's edge at column 125.
    c.Text(38 + (86 - c.TextWidth(name, 16)) / 2, 6, name, 16);
    c.Text(38 + (86 - c.TextWidth(model, 20)) / 2, 28, model, 20);
    return c;
}

// A ready-made menu label: an icon above the function's name, on the plain label background.
Canvas MenuLabel(const QString& word, std::initializer_list<const char*> icon) {
    Canvas c = Label0();
    // The icons are 11 x 11 and cover rows 3 to 13, clear of the dotted top row and of the word,
    // whose cell begins on row 17. A word too long for the 64 columns is cut at the right edge.
    c.Art(3, 3, icon);
    constexpr int size = 8;
    c.Text(2, 17, word, size);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is made, which picks its platform then. The
    // offscreen platform lets the tool draw text on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is made, because Qt takes the options it knows out of argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    // The rows stay in these named lists until main ends; MenuLabel receives only a view of them.
    const std::initializer_list<const char*> lamp = {
        "...####....", "..#....#...", ".#......#..", ".#......#..", ".#......#..", "..#....#...",
        "...#..#....", "...####....", "...####....", "....##.....", "...........",
    };
    const std::initializer_list<const char*> clock = {
        "...#####...", "..#..#..#..", ".#...#...#.", "#....#....#", "#....#....#", "#....####.#",
        "#.........#", ".#.......#.", "..#.....#..", "...#####...", "...........",
    };
    const std::initializer_list<const char*> alarm = {
        ".##.....##.", "##.#####.##", "..#..#..#..", ".#...#...#.", ".#...#...#.", ".#...###.#.",
        ".#.......#.", "..#.....#..", "...#####...", "..#.....#..", "...........",
    };
    const std::initializer_list<const char*> stopwatch = {
        "...#####...", ".....#....#", "...#####.#.", "..#.....#..", ".#...#...#.", ".#...#...#.",
        ".#....#..#.", ".#.......#.", "..#.....#..", "...#####...", "...........",
    };
    const std::initializer_list<const char*> hourglass = {
        "#########..", ".#.....#...", "..#...#....", "...#.#.....", "....#......", "...#.#.....",
        "..#.#.#....", ".#.###.#...", "#########..", "...........", "...........",
    };

    // The name becomes both the file name and the comment inside the PBM file.
    struct Named {
        const char* name;
        Canvas canvas;
    };
    // All pictures are drawn before the first is written. A bare Canvas here is an entirely dark
    // picture.
    const std::vector<Named> pictures = {
        {"LABEL0", Label0()},
        {"LABEL1", Label1()},
        {"LABEL0_56", Canvas(128, 64)},
        {"LABEL1_56", Canvas(128, 64)},
        {"LIGHTLABEL", MenuLabel(QStringLiteral("Свет"), lamp)},
        {"CLOCKLABEL", MenuLabel(QStringLiteral("Часы"), clock)},
        {"ALARMLABEL", MenuLabel(QStringLiteral("Будильник"), alarm)},
        {"STOPWATCHLABEL", MenuLabel(QStringLiteral("Секундомер"), stopwatch)},
        {"TIMERLABEL", MenuLabel(QStringLiteral("Таймер"), hourglass)},
        {"RING", Ring()},
        {"NORING", NoRing()},
        {"TIMER", Timer()},
        {"STOPWATCH", Stopwatch()},
        {"INFINITY", Infinity()},
        {"PAUSE", Pause()},
        {"TIMERENDWORK", TimerEndWork()},
        {"BADPOWER", BadPower(48, 90)},
        {"LOGO", Logo()},
        {"INFINITY56", Infinity()},
        {"PAUSE56", Pause56()},
        {"BADPOWER56", BadPower(90, 40)},
        {"LOGO56", Logo56()},
    };
    // The first failure ends the run with exit code 1; pictures written before it stay in the
    // folder.
    for (const auto& p : pictures)
        if (!Write(folder, p.name, p.canvas)) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", p.name);
            return 1;
        }
    return 0;
}
