#!/usr/bin/env python3
"""Draws the window's pictures as XPM text: the seven tool-bar pictures, the emblem, the program icon;
and the program icon as PNG at the sizes of the desktop's icon theme.

Run from the repository root: python3 resources/tools/make_icons.py resources/icons packaging/icons
The XPM and PNG files are committed; this script only says how they were made.
"""
import math
import struct
import sys
import zlib

DARK, LIGHT, PALE, WHITE, GOLD = "#", "+", "-", "o", "*"
PALETTE = {DARK: "#006000", LIGHT: "#00C000", PALE: "#A0E0A0", WHITE: "#FFFFFF", GOLD: "#E0B000"}


def write_xpm(path, name, rows):
    used = sorted({c for r in rows for c in r} - {"."})
    lines = [f'"{len(rows[0])} {len(rows)} {len(used) + 1} 1",', '". c None",']
    lines += [f'"{c} c {PALETTE[c]}",' for c in used]
    lines += [f'"{r}"' + ("," if i + 1 < len(rows) else "") for i, r in enumerate(rows)]
    with open(path, "w") as f:
        f.write(f"/* XPM */\nstatic const char *{name}[] = {{\n" + "\n".join(lines) + "\n};\n")


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["."] * w for _ in range(h)]

    def fill(self, inside, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    self.px[y][x] = c

    def outline(self, c):
        """Marks in c every painted pixel that touches the transparent ground."""
        out = [row[:] for row in self.px]
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] == ".":
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    nx, ny = x + dx, y + dy
                    if not (0 <= nx < self.w and 0 <= ny < self.h) or self.px[ny][nx] == ".":
                        out[y][x] = c
        self.px = out

    def rows(self):
        return ["".join(r) for r in self.px]


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(points):
    def inside(x, y):
        n, hit = len(points), False
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r0, r1, a0, a1):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.degrees(math.atan2(cy - y, x - cx))
        return r0 <= d <= r1 and a0 <= a <= a1
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def toolbar_picture(shape):
    c = Canvas(16, 16)
    c.fill(shape, LIGHT)
    c.outline(DARK)
    return c.rows()


TOOLBAR = [
    union(rect(6, 2, 10, 14), rect(2, 6, 14, 10)),                  # 0 plus
    rect(2, 6, 14, 10),                                              # 1 minus
    union(rect(2, 3, 14, 7), rect(2, 9, 14, 13)),                    # 2 equals
    polygon([(11, 2), (11, 14), (4, 8)]),                            # 3 left arrow head
    polygon([(4, 1), (4, 15), (13, 8)]),                             # 4 play
    rect(3, 3, 13, 13),                                              # 5 square
    polygon([(5, 2), (5, 14), (12, 8)]),                             # 6 right arrow head
]


def shield(w, h, inset):
    """Straight sides down to 55 % of the height, then two quarter ellipses meeting at the point."""
    mid = h * 0.55
    pts = [(inset, inset), (w - inset, inset)]
    for i in range(21):
        a = i / 20 * math.pi / 2
        pts.append((w / 2 + (w / 2 - inset) * math.cos(a), mid + (h - inset - mid) * math.sin(a)))
    for i in range(20, -1, -1):
        a = i / 20 * math.pi / 2
        pts.append((w / 2 - (w / 2 - inset) * math.cos(a), mid + (h - inset - mid) * math.sin(a)))
    return polygon(pts)


def bird(ox, oy, s):
    """A duck in flight, facing right, its wing raised; scaled by s around (ox, oy)."""
    def p(pts):
        return polygon([(ox + x * s, oy + y * s) for x, y in pts])
    body = ellipse(ox, oy, 21 * s, 8 * s)
    head = ellipse(ox + 30 * s, oy - 7 * s, 6 * s, 5 * s)
    neck = p([(12, -5), (28, -11), (31, -3), (14, 5)])
    beak = p([(34, -9), (43, -6), (34, -4)])
    wing = p([(-6, -3), (10, -3), (4, -14), (-6, -26), (-20, -34), (-14, -20)])
    tail = p([(-18, -3), (-29, -7), (-27, 3), (-18, 4)])
    return union(body, head, neck, beak, wing, tail)


def waves(cx, cy, radii, width, half_angle):
    """Arcs opening to the right of (cx, cy): the call going out."""
    return union(*[ring(cx, cy, r, r + width, -half_angle, half_angle) for r in radii])


def water(x0, x1, y, amplitude, period, width):
    return lambda x, yy: x0 <= x <= x1 and abs(yy - (y + amplitude * math.sin(2 * math.pi * x / period))) <= width / 2


def emblem():
    w, h = 129, 161
    c = Canvas(w, h)
    c.fill(shield(w, h, 1), DARK)
    c.fill(shield(w, h, 5), LIGHT)
    c.fill(shield(w, h, 9), DARK)
    c.fill(bird(50, 66, 1.15), WHITE)
    c.fill(ellipse(85, 57.5, 1.5, 1.5), DARK)  # the eye
    c.fill(waves(100, 59, (5, 11, 17), 2.6, 40), GOLD)
    c.fill(union(water(22, 107, 100, 2.2, 16, 2.4), water(30, 99, 110, 2.2, 16, 2.4),
                 water(40, 89, 120, 2.2, 16, 2.4)), PALE)
    return c.rows()


def program_icon(size=48, fine=1):
    """The program icon, drawn on a 48-pixel grid scaled to size; fine pixels per pixel for smoothing."""
    w = h = size * fine
    s = w / 48
    c = Canvas(w, h)
    c.fill(ellipse(24 * s, 24 * s, 23.5 * s, 23.5 * s), DARK)
    c.fill(ellipse(24 * s, 24 * s, 21.5 * s, 21.5 * s), LIGHT)
    c.fill(ellipse(24 * s, 24 * s, 19.5 * s, 19.5 * s), DARK)
    c.fill(bird(18 * s, 28 * s, 0.42 * s), WHITE)
    c.fill(waves(37 * s, 25 * s, (1.5 * s, 4 * s), 1.5 * s, 45), GOLD)
    return c.rows()


# The sizes of the icon theme's fixed-size folders that desktops look in.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SMOOTHING = 4  # each PNG pixel averages 4 x 4 fine pixels, so edges blend into the ground


def smoothed_rgba(rows, fine):
    """RGBA bytes of a picture drawn fine times larger, each pixel the mean of its fine x fine block."""
    size = len(rows) // fine
    out = bytearray()
    for y in range(size):
        line = bytearray([0])  # PNG filter type 0 for each row
        for x in range(size):
            r = g = b = a = 0
            for fy in range(fine):
                for c in rows[y * fine + fy][x * fine:(x + 1) * fine]:
                    if c == ".":
                        continue
                    colour = PALETTE[c]
                    r += int(colour[1:3], 16)
                    g += int(colour[3:5], 16)
                    b += int(colour[5:7], 16)
                    a += 1
            n = fine * fine
            # Colour is averaged over the painted fine pixels only, so the ground adds no dark fringe.
            line += bytes([r // a, g // a, b // a, a * 255 // n] if a else [0, 0, 0, 0])
        out += line
    return bytes(out), size


def write_png(path, rows, fine):
    data, size = smoothed_rgba(rows, fine)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits per channel, RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) +
                chunk(b"IEND", b""))


def main(folder, theme_folder):
    for i, shape in enumerate(TOOLBAR):
        write_xpm(f"{folder}/toolbar{i}.xpm", f"toolbar{i}", toolbar_picture(shape))
    write_xpm(f"{folder}/emblem.xpm", "emblem", emblem())
    write_xpm(f"{folder}/program.xpm", "program", program_icon())
    if theme_folder:
        for size in THEME_SIZES:
            write_png(f"{theme_folder}/{size}x{size}.png", program_icon(size, SMOOTHING), SMOOTHING)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/icons", sys.argv[2] if len(sys.argv) > 2 else None)
