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


def failure_mark(fill):
    # A disc with a white cross: a failed add (red), the problem-devices filter
    # while off (grey).
    def draw(scale):
        c = Canvas(22, 22, scale)
        c.draw.ellipse(c.px(1, 1, 21, 21), fill=fill)
        c.draw.line(c.px(7, 7, 15, 15), fill=WHITE, width=int(2.4 * c.k))
        c.draw.line(c.px(15, 7, 7, 15), fill=WHITE, width=int(2.4 * c.k))
        return c.result()

    return draw


def word_mark(w, h, font_size, top, colour, bar, bar_colour):
    # The program's own word mark: its name centred, with a bar under it (`bar`
    # is its box). No maker's logo.
    def draw(scale):
        c = Canvas(w, h, scale)
        font = ImageFont.truetype(BOLD_FONT, font_size * c.k)
        text = "Ovexa"
        box = c.draw.textbbox((0, 0), text, font=font)
        x = (w * c.k - (box[2] - box[0])) / 2 - box[0]
        c.draw.text((x, top * c.k - box[1]), text, font=font, fill=colour)
        c.draw.rounded_rectangle(c.px(*bar), radius=(bar[3] - bar[1]) / 2 * c.k, fill=bar_colour)
        return c.result()

    return draw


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
    "orvaneAboutLogo.png": word_mark(147, 73, 34, 12, DARK, (24, 56, 123, 60), GREEN),
    "SystemStatusSelected.png": failure_mark(RED),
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
}


# --- Main window ------------------------------------------------------------------
# Action icons are glyphs on a transparent ground: the buttons paint their own
# grey background. Normal glyphs are dark grey, hovered ones green, disabled
# ones pale.

PALE = (190, 190, 190)
SKY = (66, 180, 230)
GREEN_BAND = (0, 149, 48)
STATE_COLOURS = {"normal": DARK, "hover": GREEN, "disabled": PALE}


def glyph(size, paint):
    """A drawing of `size` (w, h) whose shapes come from paint(canvas, colour)."""

    def variant(state):
        def draw(scale):
            c = Canvas(size[0], size[1], scale)
            paint(c, STATE_COLOURS[state])
            return c.result()

        return draw

    return variant


def stroke(c, points, colour, width):
    c.draw.line(c.px(*points), fill=colour, width=int(width * c.k), joint="curve")


def arc_arrow(c, colour, box, start, end, head_at_end=True, width=2.2):
    # An open circle from `start` to `end` degrees with an arrow head.
    x0, y0, x1, y1 = box
    c.draw.arc(c.px(x0, y0, x1, y1), start, end, fill=colour, width=int(width * c.k))
    cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2
    a = math.radians(end if head_at_end else start)
    tip = (cx + r * math.cos(a), cy + r * math.sin(a))
    direction = 1 if head_at_end else -1
    tangent = (-math.sin(a) * direction, math.cos(a) * direction)
    normal = (math.cos(a), math.sin(a))
    size = 4.2
    p1 = (tip[0] + tangent[0] * size, tip[1] + tangent[1] * size)
    p2 = (tip[0] - normal[0] * size * 0.9, tip[1] - normal[1] * size * 0.9)
    p3 = (tip[0] + normal[0] * size * 0.9, tip[1] + normal[1] * size * 0.9)
    c.draw.polygon(c.px(*p1, *p2, *p3), fill=colour)


def paint_add_devices(c, colour):
    # A camera body and lens with a plus beside it.
    c.draw.rounded_rectangle(c.px(5, 11, 20, 21), radius=2 * c.k, fill=colour)
    c.draw.polygon(c.px(20, 14, 25, 11.5, 25, 20.5, 20, 18), fill=colour)
    c.draw.ellipse(c.px(9, 13.5, 14, 18.5), fill=WHITE)
    stroke(c, (24, 22, 24, 30), colour, 2.2)
    stroke(c, (20, 26, 28, 26), colour, 2.2)


def paint_refresh(c, colour):
    arc_arrow(c, colour, (8, 8, 24, 24), 200, 480)


def paint_advanced_search(c, colour):
    # A magnifier with three setting bars.
    c.draw.ellipse(c.px(5, 5, 17, 17), outline=colour, width=int(2.2 * c.k))
    stroke(c, (15.5, 15.5, 20, 20), colour, 3)
    for y in (20, 24, 28):
        stroke(c, (18 if y == 20 else 8, y, 27, y), colour, 1.6)


def paint_upgrade_firmware(c, colour):
    # A chip with an arrow pointing up out of it.
    c.draw.rectangle(c.px(8, 14, 24, 26), outline=colour, width=int(2 * c.k))
    for x in (11, 16, 21):
        stroke(c, (x, 26, x, 29), colour, 1.4)
    stroke(c, (16, 21, 16, 5), colour, 2.4)
    c.draw.polygon(c.px(10.5, 10, 16, 3.5, 21.5, 10), fill=colour)


def paint_remove_device(c, colour):
    # A waste bin.
    c.draw.rectangle(c.px(7, 8, 25, 10), fill=colour)
    c.draw.rectangle(c.px(13, 5.5, 19, 8), outline=colour, width=int(1.5 * c.k))
    c.draw.polygon(c.px(9, 11, 23, 11, 21.5, 27, 10.5, 27), fill=colour)
    for x in (13, 16, 19):
        stroke(c, (x, 14, x, 24), WHITE, 1.3)


def paint_restore_default(c, colour):
    # Turning back: a circle that runs anticlockwise, with a dot in the middle.
    arc_arrow(c, colour, (7, 7, 25, 25), 120, 400, head_at_end=False)
    c.draw.ellipse(c.px(14, 14, 18, 18), fill=colour)


def paint_restart_device(c, colour):
    # The power symbol.
    c.draw.arc(c.px(7, 8, 25, 26), 300, 240, fill=colour, width=int(2.4 * c.k))
    stroke(c, (16, 5, 16, 16), colour, 2.6)


def paint_apply_template(c, colour):
    # A script page with a run triangle.
    c.draw.polygon(c.px(7, 5, 19, 5, 23, 9, 23, 27, 7, 27), outline=colour, width=int(1.8 * c.k))
    for y in (11, 15, 19):
        stroke(c, (10, y, 17, y), colour, 1.4)
    c.draw.polygon(c.px(17, 17, 27, 22.5, 17, 28), fill=colour)


def paint_add(c, colour):
    stroke(c, (8, 4, 8, 16), colour, 2.4)
    stroke(c, (2, 10, 14, 10), colour, 2.4)


def search_icon(scale):
    c = Canvas(14, 14, scale)
    c.draw.ellipse(c.px(1, 1, 10, 10), outline=(140, 140, 140), width=int(1.6 * c.k))
    c.draw.line(c.px(8.5, 8.5, 13, 13), fill=(140, 140, 140), width=int(2.2 * c.k))
    return c.result()


def clear_search(pressed):
    def draw(scale):
        c = Canvas(11, 11, scale)
        c.draw.ellipse(c.px(0, 0, 11, 11), fill=DARK if pressed else (170, 170, 170))
        c.draw.line(c.px(3.5, 3.5, 7.5, 7.5), fill=WHITE, width=int(1.4 * c.k))
        c.draw.line(c.px(7.5, 3.5, 3.5, 7.5), fill=WHITE, width=int(1.4 * c.k))
        return c.result()

    return draw


def arrow(direction, disabled):
    # A small filled triangle: combo boxes, spin boxes, scroll bars, sort marks.
    points = {
        "down": (0, 1.5, 7, 1.5, 3.5, 5.5),
        "up": (0, 5.5, 7, 5.5, 3.5, 1.5),
        "left": (5.5, 0, 5.5, 7, 1.5, 3.5),
        "right": (1.5, 0, 1.5, 7, 5.5, 3.5),
    }[direction]

    def draw(scale):
        c = Canvas(7, 7, scale)
        c.draw.polygon(c.px(*points), fill=PALE if disabled else TEXT)
        return c.result()

    return draw


def header_glyph(paint):
    # White glyphs for the round green buttons of the header band.
    def draw(scale):
        c = Canvas(20, 20, scale)
        paint(c)
        return c.result()

    return draw


def paint_help(c):
    c.draw.ellipse(c.px(1, 1, 19, 19), outline=WHITE, width=int(1.8 * c.k))
    font = ImageFont.truetype(BOLD_FONT, 13 * c.k)
    box = c.draw.textbbox((0, 0), "?", font=font)
    c.draw.text(((20 * c.k - (box[2] - box[0])) / 2 - box[0], (20 * c.k - (box[3] - box[1])) / 2 - box[1]),
                "?", font=font, fill=WHITE)


def paint_logout(c):
    # A door frame with an arrow leaving it.
    c.draw.line(c.px(11, 3, 3, 3, 3, 17, 11, 17), fill=WHITE, width=int(2 * c.k), joint="curve")
    c.draw.line(c.px(8, 10, 18, 10), fill=WHITE, width=int(2 * c.k))
    c.draw.polygon(c.px(14, 6, 19, 10, 14, 14), fill=WHITE)


def info_icon(scale):
    # A blue disc with a white "i": shows on the green header, the blue warning
    # disc and the grey info labels alike.
    c = Canvas(20, 20, scale)
    c.draw.ellipse(c.px(1, 1, 19, 19), fill=SKY, outline=WHITE, width=int(1.2 * c.k))
    c.draw.ellipse(c.px(8.7, 4.5, 11.3, 7.1), fill=WHITE)
    c.draw.rounded_rectangle(c.px(8.8, 8.5, 11.2, 15.5), radius=0.8 * c.k, fill=WHITE)
    return c.result()


def scrollbar_grip(vertical):
    def draw(scale):
        c = Canvas(8, 8, scale)
        for i in (1.5, 4, 6.5):
            points = (1, i, 7, i) if vertical else (i, 1, i, 7)
            c.draw.line(c.px(*points), fill=(160, 160, 160), width=c.k)
        return c.result()

    return draw


def combo_button(scale):
    # The drop-down button of a combo box: a soft grey face with a light edge.
    c = Canvas(16, 20, scale)
    for y in range(20):
        shade = int(240 - 14 * y / 19)
        c.draw.rectangle(c.px(0, y, 16, y + 1), fill=(shade, shade, shade))
    c.draw.line(c.px(0, 0, 0, 20), fill=(209, 207, 207), width=c.k)
    return c.result()


def status_disc(fill, mark, size=16):
    # Status marks of the device grid and the credentials page, drawn on a 16 px
    # grid and scaled to `size`.
    def draw(scale):
        c = Canvas(16, 16, scale * 2)
        c.draw.ellipse(c.px(1, 1, 15, 15), fill=fill)
        if mark == "!":
            c.draw.rounded_rectangle(c.px(7, 3.5, 9, 9.5), radius=0.8 * c.k, fill=WHITE)
            c.draw.ellipse(c.px(6.9, 10.6, 9.1, 12.8), fill=WHITE)
        elif mark == "lock":
            c.draw.arc(c.px(5.5, 3.5, 10.5, 9.5), 180, 360, fill=WHITE, width=int(1.4 * c.k))
            c.draw.rectangle(c.px(5.5, 4.7 + 2, 5.5 + 1.4, 8), fill=WHITE)
            c.draw.rectangle(c.px(9.1, 6.7, 10.5, 8), fill=WHITE)
            c.draw.rounded_rectangle(c.px(4.5, 7.5, 11.5, 12.5), radius=1 * c.k, fill=WHITE)
        return c.result().resize((size * scale, size * scale), Image.LANCZOS)

    return draw


def app_icon(size):
    # The program's icon: a green rounded square with a white lens ring.
    k = SUPER
    image = Image.new("RGBA", (size * k, size * k), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    s = size * k
    d.rounded_rectangle((0, 0, s - 1, s - 1), radius=s * 0.2, fill=GREEN_BAND)
    d.ellipse((s * 0.22, s * 0.22, s * 0.78, s * 0.78), outline=WHITE, width=max(1, int(s * 0.09)))
    d.ellipse((s * 0.41, s * 0.41, s * 0.59, s * 0.59), fill=WHITE)
    return image.resize((size, size), Image.LANCZOS)


def action_icons(stem_normal, stem_hover, stem_disabled, paint, size=(32, 32)):
    variant = glyph(size, paint)
    icons = {stem_normal: variant("normal"), stem_hover: variant("hover")}
    if stem_disabled:
        icons[stem_disabled] = variant("disabled")
    return icons


PNGS.update(action_icons("addDevicesNormal.PNG", "addDevicesHover.png", "addDevicesDisabled.png",
                         paint_add_devices))
PNGS.update(action_icons("refresh.PNG", "refreshHover.png", None, paint_refresh))
PNGS.update(action_icons("advancedSearchOptionNormal.PNG", "advancedSearchOptionHover.png",
                         "advancedSearchOptionDisabled.png", paint_advanced_search))
PNGS.update(action_icons("UpgradeFirmware.PNG", "UpgradeFirmwareHover.png",
                         "updateFirmwareDisabled.png", paint_upgrade_firmware))
PNGS.update(action_icons("RemoveDevice.PNG", "RemoveDeviceHover.png", "removeDeviceDisabled.png",
                         paint_remove_device))
PNGS.update(action_icons("RestoreDefault.PNG", "RestoreDefaultHover.png",
                         "restoreDefaultsDisabled.png", paint_restore_default))
PNGS.update(action_icons("RestartDevice.PNG", "RestartDeviceHover.png", "restartDeviceDisabled.png",
                         paint_restart_device))
PNGS.update(action_icons("applyTemplate.png", "applyTemplateHover.png", "applyTemplateDisabled.png",
                         paint_apply_template))
PNGS.update(action_icons("addNormal.png", "addHover.png", "addDisabled.png", paint_add, (16, 20)))
PNGS.update({
    "SystemStatusNormal.png": failure_mark((150, 152, 156)),
    "TxtSearchIcon.PNG": search_icon,
    "clearSearchNormal.png": clear_search(False),
    "clearSearchClick.png": clear_search(True),
    "help.png": header_glyph(paint_help),
    "logout.png": header_glyph(paint_logout),
    "info.png": info_icon,
    # The header band's mark (the shipped product may put its maker's logo here).
    "orvaneHeaderLogo.png": word_mark(113, 56, 30, 9, GREEN_BAND, (18, 45, 95, 48), DARK),
    "scrollbar_v_body.png": scrollbar_grip(True),
    "scrollbar_h_body.png": scrollbar_grip(False),
    "spinup_pressed.png": combo_button,
    "sysstatus.PNG": status_disc(AMBER, "lock", 24),
    "onstatus.PNG": status_disc(GREEN, None),
    "offstatus.PNG": status_disc(PALE, None),
    "command_failed.PNG": status_disc(RED, "!"),
})
for _direction in ("down", "up", "left", "right"):
    PNGS[_direction + "_arrow.png"] = arrow(_direction, False)
    PNGS[_direction + "_arrow_disabled.png"] = arrow(_direction, True)

ICONS = {"vexaAppIcon.ico": 1}


def save_icons():
    # The program's icon as a Windows icon file with the usual sizes, and its
    # 2x twin for the high-density lookup.
    for name in ICONS:
        stem, ext = os.path.splitext(name)
        for suffix, sizes in (("", (16, 24, 32, 48, 64, 128, 256)), ("@2x", (32, 48, 64, 128, 256))):
            app_icon(256).save(os.path.join(OUT, stem + suffix + ext), sizes=[(s, s) for s in sizes])


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in PNGS.items():
        stem, ext = os.path.splitext(name)
        draw(1).save(os.path.join(OUT, name), optimize=True)
        draw(2).save(os.path.join(OUT, stem + "@2x" + ext), optimize=True)
    frames = spinner_frames()
    frames[0].save(os.path.join(OUT, "spinner.gif"), save_all=True, append_images=frames[1:],
                   duration=80, loop=0, optimize=False)
    save_icons()
    print("drew %d images into %s" % (2 * len(PNGS) + 1 + 2 * len(ICONS), OUT), file=sys.stderr)


if __name__ == "__main__":
    main()
