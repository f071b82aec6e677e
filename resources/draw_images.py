#!/usr/bin/python3
"""Draws the program's images into resources/images/, each PNG at 1x and at 2x
(name@2x.png, which Qt picks on a 200 % screen, style sheets included).

Run by hand after changing a drawing (Debian: python3-pil); the output is
committed, so the build does not need Python.

Every shape is drawn four times larger than wanted and scaled down, which gives
smooth edges at both sizes without blurring the 2x variant from the 1x one.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")
BOLD_FONT = os.path.join(HERE, "fonts", "LiberationSans-Bold.ttf")
SUPER = 4  # supersampling factor

# The interface's colours (red, green, blue[, alpha]).
DARK = (98, 100, 105)
TEXT = (85, 85, 84)
GREEN = (79, 166, 0)
BORDER = (160, 158, 158)
WHITE = (255, 255, 255)
AMBER = (242, 169, 0)
RED = (208, 40, 40)


class Canvas:
    """An RGBA drawing of size (w, h) logical pixels at `scale`, supersampled."""

    def __init__(self, w, h, scale):
        self.w, self.h, self.scale = w, h, scale
        self.k = scale * SUPER
        self.image = Image.new("RGBA", (w * self.k, h * self.k), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def px(self, *values):
        return [v * self.k for v in values]

    def result(self):
        return self.image.resize((self.w * self.scale, self.h * self.scale), Image.LANCZOS)


def shadow_background(scale):
    # A light panel with a soft shadow around it; the dialogs stretch it over
    # their whole area, the title bar and the content frame sit on top.
    w, h, margin = 400, 280, 7
    c = Canvas(w, h, scale)
    shadow = Image.new("RGBA", c.image.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(
        c.px(margin - 2, margin - 1, w - margin + 2, h - margin + 3), radius=8 * c.k,
        fill=(0, 0, 0, 110))
    shadow = shadow.filter(ImageFilter.GaussianBlur(3.5 * c.k))
    c.image.alpha_composite(shadow)
    c.draw.rounded_rectangle(c.px(margin, margin, w - margin, h - margin), radius=6 * c.k,
                             fill=(247, 247, 247, 255))
    return c.result()


def alert_icon(scale):
    c = Canvas(26, 23, scale)
    c.draw.rounded_rectangle(c.px(0, 0, 26, 23), radius=0, fill=(0, 0, 0, 0))
    c.draw.polygon(c.px(13, 1, 25, 22, 1, 22), fill=AMBER)
    c.draw.line(c.px(13, 1, 25, 22, 1, 22, 13, 1), fill=(200, 130, 0), width=c.k)
    c.draw.rounded_rectangle(c.px(11.8, 7, 14.2, 15.5), radius=1.2 * c.k, fill=WHITE)
    c.draw.ellipse(c.px(11.6, 17, 14.4, 19.8), fill=WHITE)
    return c.result()


def status_selected(scale):
    # A failed add: a red disc with a white cross.
    c = Canvas(22, 22, scale)
    c.draw.ellipse(c.px(1, 1, 21, 21), fill=RED)
    c.draw.line(c.px(7, 7, 15, 15), fill=WHITE, width=int(2.4 * c.k))
    c.draw.line(c.px(15, 7, 7, 15), fill=WHITE, width=int(2.4 * c.k))
    return c.result()


def word_mark(scale):
    # The program's own word mark for the about box: its name, with a green
    # bar under it. No maker's logo.
    c = Canvas(147, 73, scale)
    font = ImageFont.truetype(BOLD_FONT, 34 * c.k)
    text = "Ovexa"
    box = c.draw.textbbox((0, 0), text, font=font)
    tw, th = box[2] - box[0], box[3] - box[1]
    x = (147 * c.k - tw) / 2 - box[0]
    y = 12 * c.k - box[1]
    c.draw.text((x, y), text, font=font, fill=DARK)
    c.draw.rounded_rectangle(c.px(24, 56, 123, 60), radius=2 * c.k, fill=GREEN)
    return c.result()


def checkbox(checked, pressed):
    def draw(scale):
        c = Canvas(13, 13, scale)
        fill = (225, 225, 225) if pressed else WHITE
        c.draw.rounded_rectangle(c.px(0.5, 0.5, 12.5, 12.5), radius=2 * c.k, fill=fill,
                                 outline=DARK if pressed else BORDER, width=c.k)
        if checked:
            c.draw.line(c.px(3, 6.8, 5.5, 9.4, 10, 3.6), fill=GREEN, width=int(2 * c.k),
                        joint="curve")
        return c.result()

    return draw


def radio(checked, state):
    def draw(scale):
        c = Canvas(13, 13, scale)
        fill = {"": WHITE, "hover": (240, 247, 235), "pressed": (225, 225, 225)}[state]
        ring = {"": BORDER, "hover": GREEN, "pressed": DARK}[state]
        c.draw.ellipse(c.px(0.5, 0.5, 12.5, 12.5), fill=fill, outline=ring, width=c.k)
        if checked:
            c.draw.ellipse(c.px(3.5, 3.5, 9.5, 9.5), fill=GREEN)
        return c.result()

    return draw


def arrow(down):
    # The sort indicator of table headers and the combo box's drop-down mark.
    def draw(scale):
        c = Canvas(9, 5, scale)
        points = (0.5, 0.5, 8.5, 0.5, 4.5, 4.5) if down else (0.5, 4.5, 8.5, 4.5, 4.5, 0.5)
        c.draw.polygon(c.px(*points), fill=DARK)
        return c.result()

    return draw


def spinner_frames(size=24, count=12):
    # Twelve dots round a circle, the brightest one moving on each frame. GIF
    # has one-bit transparency, so the dots are drawn on the panel colour.
    frames = []
    background = (247, 247, 247)
    for f in range(count):
        c = Canvas(size, size, 1)
        c.draw.rectangle(c.px(0, 0, size, size), fill=background)
        for i in range(count):
            age = (f - i) % count
            shade = 1.0 - age / count
            colour = tuple(int(b + (d - b) * shade) for b, d in zip(background, DARK))
            a = 2 * math.pi * i / count
            cx = size / 2 + math.sin(a) * size * 0.36
            cy = size / 2 - math.cos(a) * size * 0.36
            r = size * 0.085
            c.draw.ellipse(c.px(cx - r, cy - r, cx + r, cy + r), fill=colour)
        frames.append(c.result().convert("RGB").convert("P", palette=Image.ADAPTIVE))
    return frames


PNGS = {
    "base_bg.png": shadow_background,
    "Alert Icon.png": alert_icon,
    "orvaneAboutLogo.png": word_mark,
    "SystemStatusSelected.png": status_selected,
    "checkbox_unchecked.png": checkbox(False, False),
    "checkbox_unchecked_pressed.png": checkbox(False, True),
    "checkbox_checked.png": checkbox(True, False),
    "checkbox_checked_pressed.png": checkbox(True, True),
    "radiobutton_unchecked.png": radio(False, ""),
    "radiobutton_unchecked_hover.png": radio(False, "hover"),
    "radiobutton_unchecked_pressed.png": radio(False, "pressed"),
    "radiobutton_checked.png": radio(True, ""),
    "radiobutton_checked_hover.png": radio(True, "hover"),
    "radiobutton_checked_pressed.png": radio(True, "pressed"),
    "down_arrow.png": arrow(True),
    "up_arrow.png": arrow(False),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in PNGS.items():
        stem, ext = os.path.splitext(name)
        draw(1).save(os.path.join(OUT, name), optimize=True)
        draw(2).save(os.path.join(OUT, stem + "@2x" + ext), optimize=True)
    frames = spinner_frames()
    frames[0].save(os.path.join(OUT, "spinner.gif"), save_all=True, append_images=frames[1:],
                   duration=80, loop=0, optimize=False)
    print("drew %d images into %s" % (2 * len(PNGS) + 1, OUT), file=sys.stderr)


if __name__ == "__main__":
    main()
