#!/usr/bin/env python3
"""Draw every image of the ZORED Idevuva desktop utility into resources/.

What it draws (all by hand, from simple shapes, in one navy / sky-blue /
amber palette with rounded strokes):

  bg_topo.png               1 x 126   header strip (vertical navy gradient)
  logo_varnel_principal.png 189 x 64  maker's mark + "VARNEL" on transparency
  varnel_icon.png           60 x 60   window icon (the maker's mark)
  web-icon.png ... exit-icon.png      48 x 48 button icons (globe, gear,
                                      magnifier, spreadsheet + arrow,
                                      question mark, door + arrow)
  warning-icon.png          16 x 16   a card's row warns mildly about its address:
                                      no address yet, outside this computer's
                                      network (amber triangle with "!")
  address-conflict.png      16 x 16   the card's address is another card's or this
                                      computer's (red disc with a white "!")
  plan-asplanned.png ...    16 x 16   a card against the open site plan: as
  plan-unexpected.png                 planned (green tick), differs (amber
                                      "not equal"), not in the plan (grey disc
                                      with a white "+": one card more)
  plan-missing.png          16 x 16   a planned card that did not answer (grey ring
                                      with a "-": one card less)
  new-card.png              16 x 16   a card the run's first search did not list
                                      (sky-blue disc with a white star)
  spinner.gif               128 x 128 looping busy indicator, transparent
  idevuva.png / idevuva.svg 256 x 256 application icon (UPS + network)
  NAME@2x.png               every image above but the spinner and the
                            application icon at twice its size, for
                            high-DPI screens (Qt picks them by name)
  resources.qrc             Qt resource file, prefix "/resources"

Everything is drawn at 4x and downsampled with Lanczos for anti-aliasing.
The output is deterministic: the same bytes on every run.

Run from anywhere:

    python3 tools/gen_resources.py

Needs Pillow (Debian package python3-pil) and DejaVu Sans Bold (Debian
package fonts-dejavu-core).
"""

import math
import os
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # A python3 from pyenv/venv may shadow the system one that has Pillow.
    _SYS_PY = "/usr/bin/python3"
    if (os.environ.get("GEN_RESOURCES_REEXEC") != "1"
            and os.path.exists(_SYS_PY)
            and os.path.realpath(sys.executable) != os.path.realpath(_SYS_PY)):
        os.environ["GEN_RESOURCES_REEXEC"] = "1"
        os.execv(_SYS_PY, [_SYS_PY, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("gen_resources.py: Pillow is missing; install it with\n"
             "    apt-get install -y --no-install-recommends python3-pil")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")

SS = 4  # supersampling factor
SCALE = 1  # 1 for the images themselves, 2 for their "@2x" variants

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
]

# ---------------------------------------------------------------- palette
NAVY_DEEP = (11, 36, 64)       # #0B2440
NAVY = (22, 58, 99)            # #163A63  outlines
NAVY_MID = (29, 78, 128)       # #1D4E80
BLUE = (30, 126, 196)          # #1E7EC4  brand blue
SKY = (77, 182, 236)           # #4DB6EC  highlight blue
TINT = (218, 238, 251)         # #DAEEFB  light fills
AMBER = (240, 140, 16)         # #F08C10  action accent (arrows, energy)
AMBER_LIGHT = (255, 196, 77)   # #FFC44D
WHITE = (255, 255, 255)
GREEN = (46, 148, 72)          # #2E9448  as planned
GREY = (120, 132, 146)         # #788492  not in the plan
RED = (200, 44, 44)            # #C82C2C  an address in conflict
RED_LIGHT = (238, 110, 96)     # #EE6E60

STROKE = 3.5        # main outline weight of the 48 px icons
DETAIL = 2.5        # inner detail weight of the 48 px icons


def font_path():
    for p in FONT_CANDIDATES:
        if os.path.exists(p):
            return p
    sys.exit("gen_resources.py: font DejaVu Sans Bold not found; install it with\n"
             "    apt-get install -y --no-install-recommends fonts-dejavu-core")


def font(px):
    return ImageFont.truetype(font_path(), int(round(px * SS * SCALE)))


# ------------------------------------------------------------ primitives
def S(v):
    return v * SS * SCALE


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    """RGBA surface at SS x SCALE x the final size; shapes are given in final px
    (of the 1x image: the @2x image has the same shapes at twice the pixels)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS * SCALE, h * SS * SCALE), NAVY + (0,))

    def mask(self):
        m = Image.new("L", self.img.size, 0)
        return m, ImageDraw.Draw(m)

    def paint(self, m, fill, opacity=1.0):
        """Composite a colour, or a gradient image, through mask m."""
        if isinstance(fill, tuple):
            src = Image.new("RGBA", self.img.size, fill[:3] + (255,))
        else:
            src = fill.copy()
        a = ImageChops.multiply(src.getchannel("A"), m)
        if opacity < 1.0:
            a = a.point(lambda v: int(round(v * opacity)))
        src.putalpha(a)
        self.img.alpha_composite(src)

    def erase(self, m):
        """Make the pixels under m transparent (knock-out)."""
        a = ImageChops.subtract(self.img.getchannel("A"), m)
        self.img.putalpha(a)

    def vgrad(self, top, bottom, y0=0, y1=None):
        """Vertical gradient image between rows y0 and y1 (final px)."""
        if y1 is None:
            y1 = self.h
        h = self.img.size[1]
        col = Image.new("RGBA", (1, h))
        for y in range(h):
            t = (y / (SS * SCALE) - y0) / float(y1 - y0)
            t = min(1.0, max(0.0, t))
            col.putpixel((0, y), mix(top, bottom, t) + (255,))
        return col.resize(self.img.size, Image.NEAREST)

    def result(self):
        return self.img.resize((self.w * SCALE, self.h * SCALE), Image.LANCZOS)


def d_circle(d, cx, cy, r, fill=255):
    d.ellipse([S(cx - r), S(cy - r), S(cx + r), S(cy + r)], fill=fill)


def d_ring(d, cx, cy, r, w, fill=255):
    """Circle stroke of width w centred on radius r."""
    ro = r + w / 2.0
    d.ellipse([S(cx - ro), S(cy - ro), S(cx + ro), S(cy + ro)],
              outline=fill, width=int(round(S(w))))


def d_line(d, pts, w, closed=False, fill=255, caps=True):
    """Polyline with round joins and round caps (like SVG round strokes)."""
    pts = list(pts)
    if closed:
        pts = pts + [pts[0]]
    sp = [(S(x), S(y)) for x, y in pts]
    d.line(sp, fill=fill, width=int(round(S(w))), joint="curve")
    if closed or caps:
        for x, y in pts:
            d_circle(d, x, y, w / 2.0, fill)


def d_poly(d, pts, fill=255):
    d.polygon([(S(x), S(y)) for x, y in pts], fill=fill)


def d_rrect(d, x0, y0, x1, y1, r, fill=255):
    d.rounded_rectangle([S(x0), S(y0), S(x1), S(y1)], radius=S(r), fill=fill)


def d_rrect_stroke(d, x0, y0, x1, y1, r, w, fill=255):
    """Rounded-rectangle stroke of width w centred on the given outline."""
    h = w / 2.0
    d.rounded_rectangle([S(x0 - h), S(y0 - h), S(x1 + h), S(y1 + h)],
                        radius=S(r + h), outline=fill, width=int(round(S(w))))


def arc_pts(cx, cy, r, a0, a1, step=2.0):
    """Points of an arc; angles in degrees, 0 = +x, growing clockwise (y down)."""
    n = max(2, int(abs(a1 - a0) / step) + 1)
    out = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def bezier_pts(p0, p1, p2, p3, n=40):
    out = []
    for i in range(n + 1):
        t = i / float(n)
        u = 1 - t
        x = u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0]
        y = u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]
        out.append((x, y))
    return out


def d_text(d, xy, text, px, anchor="ls", fill=255, spacing=0.0):
    """Text into a mask; spacing adds letter-spacing in final px."""
    f = font(px)
    if not spacing:
        d.text((S(xy[0]), S(xy[1])), text, font=f, fill=fill, anchor=anchor)
        return
    total = text_width(text, px, spacing)
    x = xy[0]
    if anchor[0] == "m":
        x -= total / 2.0
    elif anchor[0] == "r":
        x -= total
    for ch in text:
        d.text((S(x), S(xy[1])), ch, font=f, fill=fill, anchor="l" + anchor[1])
        x += f.getlength(ch) / (SS * SCALE) + spacing


def text_width(text, px, spacing=0.0):
    f = font(px)
    return f.getlength(text) / (SS * SCALE) + spacing * (len(text) - 1)


# --------------------------------------------------------- brand mark
BOLT = [(0.52, 0.10), (0.71, 0.10), (0.575, 0.405), (0.745, 0.405),
        (0.40, 0.92), (0.475, 0.565), (0.295, 0.565)]


def draw_mark(c, x, y, size):
    """Maker's mark: sky-blue rounded square with a white lightning bolt."""
    r = size * 0.24
    m, d = c.mask()
    d_rrect(d, x, y, x + size, y + size, r)
    c.paint(m, c.vgrad(SKY, BLUE, y, y + size))
    # soft top sheen
    m, d = c.mask()
    d_rrect(d, x, y, x + size, y + size, r)
    sheen, sd = c.mask()
    d_circle(sd, x + size * 0.5, y - size * 0.95, size * 1.35)
    c.paint(ImageChops.multiply(m, sheen), WHITE, 0.14)
    # thin inner light rim
    m, d = c.mask()
    inset = size * 0.035
    d_rrect_stroke(d, x + inset, y + inset, x + size - inset, y + size - inset,
                   r - inset, size * 0.025)
    c.paint(m, WHITE, 0.35)
    # bolt, with a faint amber shadow for depth
    bx = [(x + size * px, y + size * py) for px, py in BOLT]
    m, d = c.mask()
    sh = [(px + size * 0.03, py + size * 0.03) for px, py in bx]
    d_poly(d, sh)
    d_line(d, sh, size * 0.03, closed=True)
    c.paint(m, NAVY_DEEP, 0.25)
    m, d = c.mask()
    d_poly(d, bx)
    d_line(d, bx, size * 0.03, closed=True)
    c.paint(m, WHITE)


# ------------------------------------------------------------- header
def make_bg_topo():
    """The strip at SCALE: SCALE pixels wide per column and SCALE rows per row."""
    h = 126
    img = Image.new("RGB", (SCALE, h * SCALE))
    top, bottom = (32, 84, 138), NAVY_DEEP

    def row(y, colour):
        for dy in range(SCALE):
            for x in range(SCALE):
                img.putpixel((x, y * SCALE + dy), colour)

    for y in range(h * SCALE):
        t = (y / float(SCALE)) / float(h - 1) if SCALE == 1 else min(1.0, ((y + 0.5) / SCALE - 0.5) / float(h - 1))
        t = max(0.0, t)
        t = t * t * 0.35 + t * 0.65  # slightly eased
        for x in range(SCALE):
            img.putpixel((x, y), mix(top, bottom, t))
    row(0, (70, 122, 176))      # top highlight line
    row(1, (44, 98, 152))
    row(h - 4, (8, 27, 49))     # dark separator
    row(h - 3, SKY)             # sky accent line at the bottom
    row(h - 2, BLUE)
    row(h - 1, mix(BLUE, NAVY_DEEP, 0.35))
    return img


def make_logo():
    c = Canvas(189, 64)
    draw_mark(c, 2, 6, 52)
    m, d = c.mask()
    d_text(d, (66, 38), "VARNEL", 26, anchor="ls", spacing=1.2)
    c.paint(m, WHITE)
    # tag line under the word, in light sky blue
    m, d = c.mask()
    w = text_width("VARNEL", 26, 1.2)
    d_text(d, (66 + w / 2.0, 54), "NOBREAKS", 9.5, anchor="ms", spacing=2.6)
    c.paint(m, (160, 214, 245))
    # small amber bar between word and tag line
    m, d = c.mask()
    d_line(d, [(67, 44.5), (67 + w - 1, 44.5)], 1.6)
    c.paint(m, AMBER_LIGHT)
    return c.result()


def make_window_icon():
    c = Canvas(60, 60)
    draw_mark(c, 2, 2, 56)
    return c.result()


# ---------------------------------------------------------- button icons
def icon_web():
    c = Canvas(48, 48)
    cx, cy, r = 24, 24, 19
    m, d = c.mask()
    d_circle(d, cx, cy, r)
    c.paint(m, c.vgrad(TINT, (178, 218, 245), 5, 43))
    clip = m
    # meridians and parallels, clipped to the globe
    m, d = c.mask()
    ew = 8.5
    d.ellipse([S(cx - ew), S(cy - r), S(cx + ew), S(cy + r)],
              outline=255, width=int(S(DETAIL)))
    d_line(d, [(cx, cy - r), (cx, cy + r)], DETAIL)
    d_line(d, [(cx - r, cy), (cx + r, cy)], DETAIL)
    for dy in (-10, 10):
        hw = math.sqrt(r * r - dy * dy)
        d_line(d, [(cx - hw, cy + dy), (cx + hw, cy + dy)], DETAIL)
    c.paint(ImageChops.multiply(m, clip), BLUE)
    m, d = c.mask()
    d_ring(d, cx, cy, r, STROKE)
    c.paint(m, NAVY)
    return c.result()


def gear_pts(cx, cy, r_out, r_in, teeth, tip_frac=0.36, base_frac=0.56, rot=0.0):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = rot + i * step
        for fa, rr in ((-base_frac / 2, r_in), (-tip_frac / 2, r_out),
                       (tip_frac / 2, r_out), (base_frac / 2, r_in)):
            ang = a + fa * step
            pts.append((cx + rr * math.cos(ang), cy + rr * math.sin(ang)))
        # the root between teeth follows the inner circle
        for k in range(1, 4):
            ang = a + (base_frac / 2 + (1 - base_frac) * k / 4.0) * step
            pts.append((cx + r_in * math.cos(ang), cy + r_in * math.sin(ang)))
    return pts


def icon_config():
    c = Canvas(48, 48)
    cx, cy = 24, 24
    pts = gear_pts(cx, cy, 19.2, 14.6, 8, rot=math.radians(22.5))
    m, d = c.mask()
    d_poly(d, pts)
    c.paint(m, c.vgrad(TINT, (178, 218, 245), 5, 43))
    m, d = c.mask()
    d_line(d, pts, STROKE, closed=True)
    c.paint(m, NAVY)
    # blue hub with a see-through centre
    m, d = c.mask()
    d_circle(d, cx, cy, 9.0)
    c.paint(m, BLUE)
    m, d = c.mask()
    d_ring(d, cx, cy, 9.0, DETAIL)
    c.paint(m, NAVY)
    m, d = c.mask()
    d_circle(d, cx, cy, 4.0)
    c.erase(m)
    m, d = c.mask()
    d_ring(d, cx, cy, 4.0 + DETAIL / 2.0, DETAIL)
    c.paint(m, NAVY)
    return c.result()


def icon_search():
    c = Canvas(48, 48)
    cx, cy, r = 20, 20, 13
    # handle first so the lens ring sits on top of it
    m, d = c.mask()
    k = r / math.sqrt(2)
    d_line(d, [(cx + k + 2, cy + k + 2), (40.5, 40.5)], 7.0)
    c.paint(m, NAVY)
    m, d = c.mask()
    d_line(d, [(cx + k + 5.5, cy + k + 5.5), (39.6, 39.6)], 2.2)
    c.paint(m, NAVY_MID)
    m, d = c.mask()
    d_circle(d, cx, cy, r)
    c.paint(m, c.vgrad(TINT, (178, 218, 245), 7, 33))
    # glare
    m, d = c.mask()
    d_line(d, arc_pts(cx, cy, r - 4.6, 195, 265), DETAIL)
    c.paint(m, WHITE)
    m, d = c.mask()
    d_ring(d, cx, cy, r, STROKE)
    c.paint(m, NAVY)
    return c.result()


def arrow_right(d, x0, x1, y, head, w):
    d_line(d, [(x0, y), (x1, y)], w)
    d_line(d, [(x1 - head, y - head), (x1, y), (x1 - head, y + head)], w)


def icon_export():
    c = Canvas(48, 48)
    x0, y0, x1, y1 = 6, 5, 32, 43
    m, d = c.mask()
    d_rrect(d, x0, y0, x1, y1, 3)
    c.paint(m, WHITE)
    # header row
    m, d = c.mask()
    d_rrect(d, x0, y0, x1, y0 + 9, 3)
    d.rectangle([S(x0), S(y0 + 4), S(x1), S(y0 + 9)], fill=255)
    c.paint(m, BLUE)
    # grid
    m, d = c.mask()
    for gy in (21.5, 30.5):
        d_line(d, [(x0, gy), (x1, gy)], 2.0, caps=False)
    d_line(d, [(16, y0 + 9), (16, y1)], 2.0, caps=False)
    c.paint(m, SKY)
    m, d = c.mask()
    d_rrect_stroke(d, x0, y0, x1, y1, 3, STROKE)
    c.paint(m, NAVY)
    # arrow leaving the sheet, with a white knock-out halo
    ay = 33
    m, d = c.mask()
    arrow_right(d, 22, 43, ay, 7, 4.2 + 3.4)
    c.erase(m)
    m, d = c.mask()
    arrow_right(d, 22, 43, ay, 7, 4.2)
    c.paint(m, AMBER)
    return c.result()


def icon_help():
    c = Canvas(48, 48)
    cx, cy, r = 24, 24, 19
    m, d = c.mask()
    d_circle(d, cx, cy, r)
    c.paint(m, c.vgrad(SKY, BLUE, 5, 43))
    m, d = c.mask()
    d_ring(d, cx, cy, r, STROKE)
    c.paint(m, NAVY)
    # question mark from round strokes
    m, d = c.mask()
    hook = arc_pts(24, 18.8, 6.2, 185, 360)
    hook += bezier_pts((30.2, 18.8), (30.2, 23.2), (24.2, 23.4), (24.2, 27.6), 24)[1:]
    hook += [(24.2, 28.6)]
    d_line(d, hook, 4.4)
    d_circle(d, 24.2, 35.0, 2.9)
    c.paint(m, WHITE)
    return c.result()


def icon_exit():
    c = Canvas(48, 48)
    # door frame (open on the right where the arrow leaves)
    m, d = c.mask()
    d_rrect(d, 7, 5, 29, 43, 2.5)
    c.paint(m, c.vgrad(TINT, (178, 218, 245), 5, 43))
    # open door leaf, swung inwards
    leaf = [(7, 5), (19.5, 9), (19.5, 39), (7, 43)]
    m, d = c.mask()
    d_poly(d, leaf)
    d_line(d, leaf, DETAIL, closed=True)
    c.paint(m, c.vgrad(SKY, BLUE, 5, 45))
    m, d = c.mask()
    d_circle(d, 16.2, 24.5, 1.7)
    c.paint(m, WHITE)
    m, d = c.mask()
    d_line(d, leaf, DETAIL, closed=True)
    c.paint(m, NAVY)
    m, d = c.mask()
    d_line(d, [(29, 15), (29, 5), (7, 5), (7, 43), (29, 43), (29, 33)], STROKE)
    c.paint(m, NAVY)
    # arrow going out
    ay = 24
    m, d = c.mask()
    arrow_right(d, 25, 43, ay, 7, 4.2 + 3.4)
    c.erase(m)
    m, d = c.mask()
    arrow_right(d, 25, 43, ay, 7, 4.2)
    c.paint(m, AMBER)
    return c.result()


# ------------------------------------------------------------ row marks
# 16 px marks drawn in the table's cells: a warning on the address, and where a card
# stands against the open site plan.
MARK_STROKE = 1.6


def icon_warning():
    c = Canvas(16, 16)
    tri = [(8, 1.6), (14.9, 14.2), (1.1, 14.2)]
    m, d = c.mask()
    d_poly(d, tri)
    d_line(d, tri, MARK_STROKE, closed=True)
    c.paint(m, c.vgrad(AMBER_LIGHT, AMBER, 2, 14))
    m, d = c.mask()
    d_line(d, tri, 1.1, closed=True)
    c.paint(m, NAVY_DEEP, 0.55)
    m, d = c.mask()
    d_line(d, [(8, 5.6), (8, 9.6)], 1.9)
    d_circle(d, 8, 12.1, 1.1)
    c.paint(m, NAVY_DEEP)
    return c.result()


def mark_disc(colour_top, colour_bottom):
    c = Canvas(16, 16)
    m, d = c.mask()
    d_circle(d, 8, 8, 7.2)
    c.paint(m, c.vgrad(colour_top, colour_bottom, 1, 15))
    m, d = c.mask()
    d_ring(d, 8, 8, 6.8, 0.9)
    c.paint(m, NAVY_DEEP, 0.35)
    return c


def icon_plan_asplanned():
    c = mark_disc(mix(GREEN, WHITE, 0.25), GREEN)
    m, d = c.mask()
    d_line(d, [(4.4, 8.3), (7.0, 10.9), (11.8, 5.3)], MARK_STROKE + 0.4)
    c.paint(m, WHITE)
    return c.result()


def icon_plan_differs():
    c = mark_disc(AMBER_LIGHT, AMBER)
    m, d = c.mask()
    d_line(d, [(4.3, 6.4), (11.7, 6.4)], MARK_STROKE)
    d_line(d, [(4.3, 9.8), (11.7, 9.8)], MARK_STROKE)
    d_line(d, [(10.0, 3.9), (6.0, 12.3)], MARK_STROKE)
    c.paint(m, NAVY_DEEP)
    return c.result()


def icon_address_conflict():
    c = mark_disc(RED_LIGHT, RED)
    m, d = c.mask()
    d_line(d, [(8, 3.9), (8, 8.9)], 2.2)
    d_circle(d, 8, 11.9, 1.25)
    c.paint(m, WHITE)
    return c.result()


def icon_plan_unexpected():
    c = mark_disc(mix(GREY, WHITE, 0.3), GREY)
    m, d = c.mask()
    d_line(d, [(4.2, 8), (11.8, 8)], MARK_STROKE + 0.4)
    d_line(d, [(8, 4.2), (8, 11.8)], MARK_STROKE + 0.4)
    c.paint(m, WHITE)
    return c.result()


def icon_plan_missing():
    c = Canvas(16, 16)
    m, d = c.mask()
    d_circle(d, 8, 8, 7.2)
    c.paint(m, WHITE, 0.85)
    m, d = c.mask()
    d_ring(d, 8, 8, 6.6, 1.3)
    d_line(d, [(4.4, 8), (11.6, 8)], MARK_STROKE + 0.4)
    c.paint(m, GREY)
    return c.result()


def icon_new_card():
    c = mark_disc(SKY, BLUE)
    m, d = c.mask()
    star = []
    for k in range(10):
        a = math.radians(-90 + k * 36)
        r = 5.4 if k % 2 == 0 else 2.3
        star.append((8 + r * math.cos(a), 8.3 + r * math.sin(a)))
    d_poly(d, star)
    c.paint(m, WHITE)
    return c.result()


# -------------------------------------------------------------- spinner
def make_spinner(path):
    """12 dots whose size and shade follow a rotating head; 24 frames.

    GIF transparency is on/off only, so edges are pre-blended against a
    light background (the card table) and faint edge pixels dropped.
    """
    size, frames, dots = 128, 24, 12
    cx = cy = size / 2.0
    ring_r = 46.0
    r_min, r_max = 4.2, 10.0
    colour = BLUE
    # palette: 0 transparent, 1..255 = white -> brand blue
    pal = [255, 255, 255]
    for j in range(1, 256):
        pal += list(mix(WHITE, colour, (j - 1) / 254.0))
    out = []
    for f in range(frames):
        head = f * 360.0 / frames
        ink = Image.new("L", (size * SS, size * SS), 0)
        alpha = Image.new("L", (size * SS, size * SS), 0)
        di, da = ImageDraw.Draw(ink), ImageDraw.Draw(alpha)
        for i in range(dots):
            ang = i * 360.0 / dots
            lag = (head - ang) % 360.0
            k = max(0.0, 1.0 - lag / 360.0)
            k = k ** 1.6
            rr = r_min + (r_max - r_min) * k
            strength = 0.22 + 0.78 * k
            a = math.radians(ang - 90)
            x, y = cx + ring_r * math.cos(a), cy + ring_r * math.sin(a)
            d_circle(di, x, y, rr, fill=int(round(255 * strength)))
            d_circle(da, x, y, rr, fill=255)
        ink = ink.resize((size, size), Image.LANCZOS)
        alpha = alpha.resize((size, size), Image.LANCZOS)
        idx = ink.point(lambda v: 1 + int(round(v / 255.0 * 254)))
        keep = alpha.point(lambda v: 255 if v >= 90 else 0)
        frame = Image.new("L", (size, size), 0)
        frame.paste(idx, (0, 0), keep)
        p = frame.convert("P")
        p.putpalette(pal)
        p.info["transparency"] = 0
        out.append(p)
    out[0].save(path, save_all=True, append_images=out[1:], duration=50,
                loop=0, transparency=0, disposal=2, optimize=False)


# ---------------------------------------------------------- app icon
# Shared geometry of the application icon (256 px box), used for the PNG
# and the SVG so both stay identical.
APP = {
    "body": (40, 16, 164, 240, 22),          # x0, y0, x1, y1, radius
    "top": (40, 16, 164, 40),                # lighter top cap
    "lcd": (60, 52, 144, 100, 9),
    "batt": (74, 64, 120, 88, 3.5),          # battery body on the screen
    "batt_tip": (120, 70, 126, 82, 1.5),
    "power": (102, 146, 23),                  # cx, cy, r of power button ring
    "vents": [(64, 140, 196), (64, 140, 210), (64, 140, 224)],
    "badge": (186, 184, 54),                  # cx, cy, r of network badge
}


def net_geometry(cx, cy):
    """Nodes and links of the network symbol centred in the badge."""
    top = (cx, cy - 20)
    left = (cx - 22, cy + 18)
    right = (cx + 22, cy + 18)
    mid_y = cy + 1
    links = [
        [(cx, cy - 20), (cx, mid_y)],
        [(cx - 22, cy + 18), (cx - 22, mid_y), (cx + 22, mid_y), (cx + 22, cy + 18)],
    ]
    return [top, left, right], links


def make_app_png():
    c = Canvas(256, 256)
    x0, y0, x1, y1, rad = APP["body"]
    # soft floor shadow
    m, d = c.mask()
    d.ellipse([S(46), S(232), S(214), S(250)], fill=255)
    m = m.filter(ImageFilter.GaussianBlur(S(4)))
    c.paint(m, NAVY_DEEP, 0.35)
    # tower body
    m, d = c.mask()
    d_rrect(d, x0, y0, x1, y1, rad)
    body = m
    c.paint(m, c.vgrad((42, 102, 160), NAVY_DEEP, y0, y1))
    # top cap sheen
    m, d = c.mask()
    d.rectangle([S(x0), S(y0), S(x1), S(APP["top"][3])], fill=255)
    c.paint(ImageChops.multiply(m, body), WHITE, 0.10)
    m, d = c.mask()
    d_line(d, [(x0 + 6, APP["top"][3]), (x1 - 6, APP["top"][3])], 2)
    c.paint(m, NAVY_DEEP, 0.5)
    # rim light
    m, d = c.mask()
    d_rrect_stroke(d, x0 + 2, y0 + 2, x1 - 2, y1 - 2, rad - 2, 2)
    c.paint(m, SKY, 0.35)
    # screen
    lx0, ly0, lx1, ly1, lr = APP["lcd"]
    m, d = c.mask()
    d_rrect(d, lx0, ly0, lx1, ly1, lr)
    c.paint(m, c.vgrad((226, 244, 254), (160, 212, 242), ly0, ly1))
    m, d = c.mask()
    d_rrect_stroke(d, lx0, ly0, lx1, ly1, lr, 3)
    c.paint(m, NAVY_DEEP, 0.6)
    # battery on the screen
    bx0, by0, bx1, by1, br = APP["batt"]
    m, d = c.mask()
    d_rrect_stroke(d, bx0, by0, bx1, by1, br, 4)
    tx0, ty0, tx1, ty1, tr = APP["batt_tip"]
    d_rrect(d, tx0 + 1, ty0, tx1, ty1, tr)
    c.paint(m, NAVY)
    m, d = c.mask()
    for i in range(3):
        sx = bx0 + 5 + i * 13.2
        d_rrect(d, sx, by0 + 5, sx + 9.6, by1 - 5, 1.5)
    c.paint(m, BLUE)
    # power button
    pcx, pcy, pr = APP["power"]
    m, d = c.mask()
    d_circle(d, pcx, pcy, pr)
    c.paint(m, c.vgrad(NAVY_DEEP, (36, 92, 148), pcy - pr, pcy + pr))
    m, d = c.mask()
    d_ring(d, pcx, pcy, pr, 4)
    c.paint(m, SKY)
    m, d = c.mask()
    d_line(d, arc_pts(pcx, pcy, 11, -60, 240), 4.5)
    d_line(d, [(pcx, pcy - 15), (pcx, pcy - 2)], 4.5)
    c.paint(m, WHITE)
    # vents
    m, d = c.mask()
    for vx0, vx1, vy in APP["vents"]:
        d_line(d, [(vx0, vy), (vx1, vy)], 5)
    c.paint(m, SKY, 0.30)
    # network badge with a white separating ring
    bcx, bcy, brr = APP["badge"]
    m, d = c.mask()
    d_circle(d, bcx, bcy, brr + 7)
    c.erase(m)
    m, d = c.mask()
    d_circle(d, bcx, bcy, brr)
    c.paint(m, c.vgrad(SKY, BLUE, bcy - brr, bcy + brr))
    m, d = c.mask()
    d_ring(d, bcx, bcy, brr - 2.5, 5)
    c.paint(m, NAVY, 0.55)
    nodes, links = net_geometry(bcx, bcy)
    m, d = c.mask()
    for ln in links:
        d_line(d, ln, 5)
    for nx, ny in nodes:
        d_rrect(d, nx - 9, ny - 9, nx + 9, ny + 9, 3.5)
    c.paint(m, WHITE)
    m, d = c.mask()
    for nx, ny in nodes:
        d_rrect(d, nx - 4, ny - 4, nx + 4, ny + 4, 1.5)
    c.paint(m, BLUE)
    return c.result()


def hexc(c):
    return "#%02x%02x%02x" % c


def make_app_svg():
    x0, y0, x1, y1, rad = APP["body"]
    lx0, ly0, lx1, ly1, lr = APP["lcd"]
    bx0, by0, bx1, by1, br = APP["batt"]
    tx0, ty0, tx1, ty1, tr = APP["batt_tip"]
    pcx, pcy, pr = APP["power"]
    bcx, bcy, brr = APP["badge"]
    nodes, links = net_geometry(bcx, bcy)
    top_y = APP["top"][3]

    def arc_path(cx, cy, r, a0, a1):
        sx, sy = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
        ex, ey = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
        large = 1 if abs(a1 - a0) > 180 else 0
        return "M%.2f %.2f A%g %g 0 %d 1 %.2f %.2f" % (sx, sy, r, r, large, ex, ey)

    L = []
    a = L.append
    a('<?xml version="1.0" encoding="UTF-8"?>')
    a('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">')
    a('  <title>ZORED Idevuva</title>')
    a('  <defs>')
    a('    <linearGradient id="body" x1="0" y1="%d" x2="0" y2="%d" gradientUnits="userSpaceOnUse">' % (y0, y1))
    a('      <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>' % (hexc((42, 102, 160)), hexc(NAVY_DEEP)))
    a('    </linearGradient>')
    a('    <linearGradient id="lcd" x1="0" y1="%d" x2="0" y2="%d" gradientUnits="userSpaceOnUse">' % (ly0, ly1))
    a('      <stop offset="0" stop-color="#e2f4fe"/><stop offset="1" stop-color="#a0d4f2"/>')
    a('    </linearGradient>')
    a('    <linearGradient id="btn" x1="0" y1="%d" x2="0" y2="%d" gradientUnits="userSpaceOnUse">' % (pcy - pr, pcy + pr))
    a('      <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="#245c94"/>' % hexc(NAVY_DEEP))
    a('    </linearGradient>')
    a('    <linearGradient id="badge" x1="0" y1="%d" x2="0" y2="%d" gradientUnits="userSpaceOnUse">' % (bcy - brr, bcy + brr))
    a('      <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>' % (hexc(SKY), hexc(BLUE)))
    a('    </linearGradient>')
    a('    <clipPath id="bodyclip"><rect x="%d" y="%d" width="%d" height="%d" rx="%d"/></clipPath>' % (x0, y0, x1 - x0, y1 - y0, rad))
    a('    <mask id="badgecut"><rect width="256" height="256" fill="#fff"/>'
      '<circle cx="%d" cy="%d" r="%d" fill="#000"/></mask>' % (bcx, bcy, brr + 7))
    a('    <filter id="blur" x="-20%" y="-100%" width="140%" height="300%"><feGaussianBlur stdDeviation="4"/></filter>')
    a('  </defs>')
    a('  <ellipse cx="130" cy="241" rx="84" ry="9" fill="%s" opacity="0.35" filter="url(#blur)"/>' % hexc(NAVY_DEEP))
    a('  <g mask="url(#badgecut)">')
    a('    <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="url(#body)"/>' % (x0, y0, x1 - x0, y1 - y0, rad))
    a('    <rect x="%d" y="%d" width="%d" height="%d" fill="#fff" opacity="0.10" clip-path="url(#bodyclip)"/>' % (x0, y0, x1 - x0, top_y - y0))
    a('    <line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2" stroke-linecap="round" opacity="0.5"/>' % (x0 + 6, top_y, x1 - 6, top_y, hexc(NAVY_DEEP)))
    a('    <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="none" stroke="%s" stroke-width="2" opacity="0.35"/>' % (x0 + 2, y0 + 2, x1 - x0 - 4, y1 - y0 - 4, rad - 2, hexc(SKY)))
    a('    <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="url(#lcd)" stroke="%s" stroke-opacity="0.6" stroke-width="3"/>' % (lx0, ly0, lx1 - lx0, ly1 - ly0, lr, hexc(NAVY_DEEP)))
    a('    <rect x="%d" y="%d" width="%d" height="%d" rx="%g" fill="none" stroke="%s" stroke-width="4"/>' % (bx0, by0, bx1 - bx0, by1 - by0, br, hexc(NAVY)))
    a('    <rect x="%d" y="%d" width="%d" height="%d" rx="%g" fill="%s"/>' % (tx0 + 1, ty0, tx1 - tx0 - 1, ty1 - ty0, tr, hexc(NAVY)))
    for i in range(3):
        sx = bx0 + 5 + i * 13.2
        a('    <rect x="%.1f" y="%d" width="9.6" height="%d" rx="1.5" fill="%s"/>' % (sx, by0 + 5, by1 - by0 - 10, hexc(BLUE)))
    a('    <circle cx="%d" cy="%d" r="%d" fill="url(#btn)" stroke="%s" stroke-width="4"/>' % (pcx, pcy, pr, hexc(SKY)))
    a('    <path d="%s M%d %d V%d" fill="none" stroke="#fff" stroke-width="4.5" stroke-linecap="round"/>'
      % (arc_path(pcx, pcy, 11, -60, 240), pcx, pcy - 15, pcy - 2))
    for vx0, vx1, vy in APP["vents"]:
        a('    <line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="5" stroke-linecap="round" opacity="0.3"/>' % (vx0, vy, vx1, vy, hexc(SKY)))
    a('  </g>')
    a('  <circle cx="%d" cy="%d" r="%d" fill="url(#badge)"/>' % (bcx, bcy, brr))
    a('  <circle cx="%d" cy="%d" r="%g" fill="none" stroke="%s" stroke-width="5" opacity="0.55"/>' % (bcx, bcy, brr - 2.5, hexc(NAVY)))
    for ln in links:
        a('  <polyline points="%s" fill="none" stroke="#fff" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>'
          % " ".join("%g,%g" % p for p in ln))
    for nx, ny in nodes:
        a('  <rect x="%g" y="%g" width="18" height="18" rx="3.5" fill="#fff"/>' % (nx - 9, ny - 9))
        a('  <rect x="%g" y="%g" width="8" height="8" rx="1.5" fill="%s"/>' % (nx - 4, ny - 4, hexc(BLUE)))
    a('</svg>')
    return "\n".join(L) + "\n"


# ------------------------------------------------------------------ main
FILES = [
    "bg_topo.png",
    "logo_varnel_principal.png",
    "varnel_icon.png",
    "web-icon.png",
    "config-icon.png",
    "search-icon.png",
    "export-icon.png",
    "help-icon.png",
    "exit-icon.png",
    "warning-icon.png",
    "address-conflict.png",
    "plan-asplanned.png",
    "plan-differs.png",
    "plan-unexpected.png",
    "plan-missing.png",
    "new-card.png",
    "spinner.gif",
    "idevuva.png",
    "idevuva.svg",
]


def save_png(img, name):
    img.save(os.path.join(OUT, name), "PNG", optimize=False, compress_level=9)


# The images that also get an "@2x" variant (twice the pixels, the same drawing) for
# screens scaled by 2 or 1.5: Qt picks it by name for an icon or image of the 1x name.
# The spinner is an animation, which Qt shows as it is; the application icon has its SVG.
HIGH_DPI = [
    ("bg_topo.png", make_bg_topo),
    ("logo_varnel_principal.png", make_logo),
    ("varnel_icon.png", make_window_icon),
    ("web-icon.png", icon_web),
    ("config-icon.png", icon_config),
    ("search-icon.png", icon_search),
    ("export-icon.png", icon_export),
    ("help-icon.png", icon_help),
    ("exit-icon.png", icon_exit),
    ("warning-icon.png", icon_warning),
    ("address-conflict.png", icon_address_conflict),
    ("plan-asplanned.png", icon_plan_asplanned),
    ("plan-differs.png", icon_plan_differs),
    ("plan-unexpected.png", icon_plan_unexpected),
    ("plan-missing.png", icon_plan_missing),
    ("new-card.png", icon_new_card),
]


def at2x(name):
    stem, ext = os.path.splitext(name)
    return stem + "@2x" + ext


def main():
    global SCALE
    font_path()  # fail early with a clear message
    os.makedirs(OUT, exist_ok=True)
    SCALE = 1
    for name, make in HIGH_DPI:
        save_png(make(), name)
    make_spinner(os.path.join(OUT, "spinner.gif"))
    save_png(make_app_png(), "idevuva.png")
    with open(os.path.join(OUT, "idevuva.svg"), "w", encoding="utf-8", newline="\n") as fh:
        fh.write(make_app_svg())
    SCALE = 2
    for name, make in HIGH_DPI:
        save_png(make(), at2x(name))
    SCALE = 1
    files = []
    for f in FILES:
        files.append(f)
        if f in dict(HIGH_DPI):
            files.append(at2x(f))
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/resources">']
    qrc += ['        <file>%s</file>' % f for f in files]
    qrc += ['    </qresource>', '</RCC>', '']
    with open(os.path.join(OUT, "resources.qrc"), "w", encoding="utf-8", newline="\n") as fh:
        fh.write("\n".join(qrc))
    for f in files + ["resources.qrc"]:
        print("wrote resources/%s" % f)


if __name__ == "__main__":
    main()
