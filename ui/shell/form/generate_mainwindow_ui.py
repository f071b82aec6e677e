#!/usr/bin/env python3
"""Writes ui/shell/mainwindow.ui from the main window's widget table.

The form has 382 named widgets placed at fixed pixel positions; keeping them
in one table (mainwindow-widgets.tsv, one row per widget in creation order)
and the keyboard focus chain in mainwindow-focus.txt is easier to review than
the designer file itself. Run by hand after changing either file and commit
the output:

    python3 ui/shell/form/generate_mainwindow_ui.py

Table columns: name, class, parent, geometry "x y w h", settings (a comma
list of the phrases in apply_setting), style (a family of STYLE_FAMILIES, an
icon or header button, or "css: <sheet>"), default text (a quoted text, or
"title", "mask ... text ...", "tabs", "item", "html", "columns" followed by
quoted texts), and the signals that MainWindow has automatic slots for.
"""

import re
import shlex
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
TABLE = HERE / "mainwindow-widgets.tsv"
FOCUS = HERE / "mainwindow-focus.txt"
OUTPUT = HERE.parent / "mainwindow.ui"

IMAGES = ":/UI/images/"

PROMOTED = {
    "CustomTable": ("QTableWidget", "ui/dialogs/CustomTable.h"),
    "CustomPlainText": ("QPlainTextEdit", "ui/dialogs/CustomPlainText.h"),
}

# The form's own clear-and-focus wiring; everything else is MainWindow's.
CONNECTIONS = [
    ("clearSearchButton", "clicked()", "searchDeviceText", "clear()"),
    ("clearSearchButton", "clicked()", "searchDeviceText", "setFocus()"),
    ("clearActivitySearchButton", "clicked()", "activitySearchText", "setFocus()"),
    ("clearActivitySearchButton", "clicked()", "activitySearchText", "clear()"),
    ("clearErrorSearchButton", "clicked()", "errorSearchText", "setFocus()"),
    ("clearErrorSearchButton", "clicked()", "errorSearchText", "clear()"),
]

# Raised in this order at the end of their container's children. In the header
# the tab widget lies above the green band, so that its tabs stand on the band,
# and below the title and the round buttons drawn on the band.
ZORDER = {
    "centralWidget": ["tabBackgroundMainWindow", "mainFrame"],
    "scrollAreaWidgetContents_13": ["headerLabel", "tabBackgroundColorLabel", "vexaMainTab",
                                    "tarnLogoLabel", "projectTitleLabel", "projectLogoutButton",
                                    "vexaHelpButton", "vexaAboutButton"],
}

PAGE_GRADIENT = ("qlineargradient(spread:pad, x1:0, y1:0.9, x2:0, y2:0.009, "
                 "stop:0.99990 rgba(247, 247, 247, 255), stop:0.99991 rgba(234, 234, 234, 255))")


def img(name):
    return "url(" + IMAGES + name + ")"


ARROW_RULES = f"""
QAbstractSpinBox::down-arrow, QComboBox::down-arrow, QPushButton::menu-indicator, QToolButton::menu-indicator,
QScrollBar::down-arrow, QHeaderView::down-arrow {{ image: {img("down_arrow.png")}; width: 7px; height: 7px; }}
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off, QComboBox::down-arrow:disabled,
QScrollBar::down-arrow:disabled, QScrollBar::down-arrow:off {{ image: {img("down_arrow_disabled.png")}; }}
QAbstractSpinBox::up-arrow, QScrollBar::up-arrow, QHeaderView::up-arrow {{ image: {img("up_arrow.png")}; width: 7px; height: 7px; }}
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off, QScrollBar::up-arrow:disabled,
QScrollBar::up-arrow:off {{ image: {img("up_arrow_disabled.png")}; }}
QScrollBar::right-arrow {{ image: {img("right_arrow.png")}; width: 7px; height: 7px; }}
QScrollBar::right-arrow:disabled, QScrollBar::right-arrow:off {{ image: {img("right_arrow_disabled.png")}; }}
QScrollBar::left-arrow {{ image: {img("left_arrow.png")}; width: 7px; height: 7px; }}
QScrollBar::left-arrow:disabled, QScrollBar::left-arrow:off {{ image: {img("left_arrow_disabled.png")}; }}
"""

SCROLL_BAR_RULES = f"""
QScrollBar:vertical {{ background: rgb(247,247,247); border: 1px solid white; width: 16px; margin: 17px 0px 17px 0px; }}
QScrollBar::handle:vertical {{ background: rgb(234,234,234); image: {img("scrollbar_v_body.png")}; min-height: 10px; }}
QScrollBar::add-line:vertical {{ background: rgb(234,234,234); border: 1px solid white; height: 16px; subcontrol-position: bottom; subcontrol-origin: margin; }}
QScrollBar::sub-line:vertical {{ background: rgb(234,234,234); border: 1px solid white; height: 16px; subcontrol-position: top; subcontrol-origin: margin; }}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {{ background: none; }}
QScrollBar:horizontal {{ background: rgb(247,247,247); border: 1px solid white; height: 16px; margin: 0px 17px 0px 17px; }}
QScrollBar::handle:horizontal {{ background: rgb(234,234,234); image: {img("scrollbar_h_body.png")}; min-width: 80px; }}
QScrollBar::add-line:horizontal {{ background: rgb(234,234,234); border: 1px solid white; width: 16px; subcontrol-position: right; subcontrol-origin: margin; }}
QScrollBar::sub-line:horizontal {{ background: rgb(234,234,234); border: 1px solid white; width: 16px; subcontrol-position: left; subcontrol-origin: margin; }}
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {{ background: none; }}
"""

GLOBAL_SHEET = f"""QCheckBox, QPushButton, QComboBox, QLineEdit, QListView, QListWidget, QSpinBox, QRadioButton,
QTableWidget, QTableWidgetItem, QFrame, QToolBox, QDialog, QDateEdit {{ color: #555554; font: 9pt "Arial"; }}
QFrame#mainFrame {{ background-color: white; }}
QToolTip {{ opacity: 225; }}
QComboBox::drop-down, QDateEdit::drop-down {{ background-color: rgb(234,234,234); }}
{ARROW_RULES}
QLineEdit {{ border: 1px solid #D1CFCF; color: #555554; background-color: white; font: 9pt "Arial";
    selection-color: white; selection-background-color: rgb(98,100,105); }}
QLineEdit:disabled {{ border: 1px solid #D1CFCF; background-color: rgba(192,192,192,100); }}
QPlainTextEdit, QTextEdit {{ border: 1px solid #D1CFCF; color: #555554; background-color: white; font: 9pt "Arial";
    selection-color: white; selection-background-color: rgb(98,100,105); }}
QPlainTextEdit:disabled, QTextEdit:disabled {{ border: 1px solid #D1CFCF; background-color: rgba(192,192,192,100); }}
QPushButton {{ background-color: rgb(234,234,234); font: 9pt "Arial"; }}
QPushButton:hover {{ color: #4FA600; }}
QPushButton:default {{ border: 1px solid rgba(68,191,20,75%); }}
QComboBox {{ border: 1px solid #D1CFCF; color: #555554; background-color: white; font: 9pt "Arial"; }}
QComboBox:focus {{ border: 1px dotted black; }}
QComboBox QAbstractItemView {{ selection-color: white; selection-background-color: rgb(98,100,105); }}
QComboBox::drop-down {{ border-image: {img("spinup_pressed.png")}; }}
QComboBox::down-arrow {{ image: {img("down_arrow.png")}; }}
QCheckBox {{ spacing: 5px; }}
QCheckBox::indicator {{ width: 13px; height: 13px; }}
QCheckBox::indicator:unchecked {{ image: {img("checkbox_unchecked.png")}; }}
QCheckBox::indicator:unchecked:pressed {{ image: {img("checkbox_unchecked_pressed.png")}; }}
QCheckBox::indicator:checked {{ image: {img("checkbox_checked.png")}; }}
QCheckBox::indicator:checked:pressed {{ image: {img("checkbox_checked_pressed.png")}; }}
QRadioButton {{ spacing: 5px; }}
QRadioButton::indicator {{ width: 13px; height: 13px; }}
QRadioButton::indicator:unchecked {{ image: {img("radiobutton_unchecked.png")}; }}
QRadioButton::indicator:unchecked:hover {{ image: {img("radiobutton_unchecked_hover.png")}; }}
QRadioButton::indicator:unchecked:pressed {{ image: {img("radiobutton_unchecked_pressed.png")}; }}
QRadioButton::indicator:checked {{ image: {img("radiobutton_checked.png")}; }}
QRadioButton::indicator:checked:hover {{ image: {img("radiobutton_checked_hover.png")}; }}
QRadioButton::indicator:checked:pressed {{ image: {img("radiobutton_checked_pressed.png")}; }}
QSpinBox {{ border: 1px solid #D1CFCF; padding-right: 15px; selection-color: white; selection-background-color: rgb(98,100,105); }}
QSpinBox::up-button {{ subcontrol-origin: border; subcontrol-position: top right; width: 16px; border: 1px solid #D1CFCF; }}
QSpinBox::up-button:hover, QSpinBox::up-button:pressed, QSpinBox::up-button:disabled {{ border: 1px solid #D1CFCF; }}
QSpinBox::down-button {{ subcontrol-origin: border; subcontrol-position: bottom right; width: 16px; border: 1px solid #D1CFCF; }}
QSpinBox::down-button:hover, QSpinBox::down-button:pressed, QSpinBox::down-button:disabled {{ border: 1px solid #D1CFCF; }}
{SCROLL_BAR_RULES}"""


def pill(corners, disabled=True):
    radius = "".join(f" border-{c}-radius: 6px;" for c in corners)
    sheet = (f"QPushButton {{ background-color: rgb(234,234,234);{radius} font: 9pt \"Arial\"; }}\n"
             "QPushButton:hover { color: #4FA600; background-color: rgb(247,247,247); }")
    if disabled:
        sheet += "\nQPushButton:disabled { color: rgb(156,160,162); }"
    return sheet


TITLE_BAR = ("background-color: rgb(98,100,105); color: white; border-top-left-radius: 6px; "
             "border-top-right-radius: 6px; font: bold 10pt \"Arial\"; padding-left: {}px;")

STYLE_FAMILIES = {
    "white page": "background-color: white;",
    "grey panel": "border-radius: 6px; background-color: rgb(234,234,234);",
    "message panel": "border-radius: 6px; background-color: rgb(247,247,247); font: 9pt \"Arial\";",
    "shadow": f"border-image: {img('base_bg.png')};",
    "left pill button": pill(["top-left", "bottom-left"]),
    "right pill button": pill(["top-right", "bottom-right"]),
    "rounded button": pill(["top-left", "top-right", "bottom-left", "bottom-right"]),
    "grey spacer": "background-color: rgb(234,234,234);",
    "grey line": "color: #D1CFCF;",
    "white line": "color: white;",
    "red message": "color: rgb(255,0,0);",
    "required mark": "color: rgb(255,0,0); font: 10pt \"Arial\";",
    "report field": "background-color: white; border: 1px solid #D1CFCF;",
    "light band": "background-color: rgb(247,247,247);",
    "green band": "background-color: rgb(0,149,48);",
    "global": GLOBAL_SHEET,
}

GRID_SHEET = """QTableView {{ background-color: rgb(247,247,247); color: #555554; gridline-color: white; font: 9pt "Arial"; }}
QTableView::item:hover {{ background-color: rgb(234,234,234); }}
QTableView::item:selected, QTableView::item:selected:!active {{ background-color: #636469; color: white; }}
QTableView::item:!selected {{ color: #555554; }}{rows}
QHeaderView::section {{ {section} height: 27px; background-color: rgb(234,234,234); color: rgb(85,85,84);
    padding-left: 2px; {border} }}{last}
QHeaderView::down-arrow {{ image: {down}; subcontrol-position: center left; }}
QHeaderView::up-arrow {{ image: {up}; subcontrol-position: center left; }}"""

LIST_SHEET = """QListWidget { background-color: white; font: 9pt "Arial"; }
QListWidget::item { height: 17px; border: 1px solid rgb(234,234,234); }
QListWidget::item:hover { background-color: rgb(247,247,247); }
QListWidget::item:selected, QListWidget::item:focus { background-color: #636469; color: white; }"""

TAB_SHEET = """QTabWidget::pane { background-color: white; border: none; }
QTabWidget::tab-bar { left: 5px; }
QTabWidget > QWidget { background-color: white; }
QTabBar::tab { width: 170px; height: 40px; font: bold 11pt "Arial"; border: 2px solid rgb(0,149,48);
    border-bottom-color: white; border-top-left-radius: 4px; border-top-right-radius: 4px;
    background-color: #4FA600; color: white; }
QTabBar::tab:selected { background-color: white; color: #4FA600; }"""


class Row:
    def __init__(self, cells):
        (self.name, self.cls, self.parent, geometry, settings, self.style, text,
         slots) = cells
        self.geometry = [int(v) for v in geometry.split()] if geometry else None
        self.settings = [s.strip() for s in settings.split(",") if s.strip()]
        self.text = shlex.split(text) if text else []
        self.slots = slots.split()
        self.children = []
        self.element = None


def read_table():
    lines = TABLE.read_text(encoding="utf-8").rstrip("\n").split("\n")
    rows = [Row(line.split("\t")) for line in lines[1:]]
    by_name = {}
    for row in rows:
        if row.name in by_name:
            sys.exit(f"{row.name}: named twice")
        by_name[row.name] = row
    return rows, by_name


def container_of(row):
    """(parent name, kind, index) from the parent column."""
    m = re.match(r"^(\w+)(?: (page|item|tab) (\d+)|, position (\d+)| \(content\))?$", row.parent)
    if not m:
        sys.exit(f"{row.name}: cannot read parent {row.parent!r}")
    parent, kind, index, position = m.groups()
    if kind:
        return parent, kind, int(index)
    if position is not None:
        return parent, "position", int(position)
    if row.parent.endswith("(content)"):
        return parent, "content", 0
    return parent, "child", 0


# --- property writers ------------------------------------------------------

# Properties without a plain setter, which uic must set through setProperty().
NOT_STDSET = {"showDropIndicator", "horizontalHeaderShowSortIndicator", "pageOf"}


def prop(parent, name, kind, value=None, tag="property", **attrs):
    p = ET.SubElement(parent, tag, name=name)
    if name in NOT_STDSET:
        p.set("stdset", "0")
    v = ET.SubElement(p, kind, **attrs)
    if value is not None:
        v.text = str(value)
    return v


def prop_rect(e, x, y, w, h):
    r = prop(e, "geometry", "rect")
    for k, v in zip(("x", "y", "width", "height"), (x, y, w, h)):
        ET.SubElement(r, k).text = str(v)


def prop_size(e, name, w, h):
    s = prop(e, name, "size")
    ET.SubElement(s, "width").text = str(w)
    ET.SubElement(s, "height").text = str(h)


def prop_font(e, size, bold=False, antialias=False, name="font"):
    f = prop(e, name, "font")
    ET.SubElement(f, "family").text = "Arial"
    ET.SubElement(f, "pointsize").text = str(size)
    if bold:
        ET.SubElement(f, "bold").text = "true"
    if antialias:
        ET.SubElement(f, "stylestrategy").text = "PreferAntialias"
    return f


def prop_date(e, name, iso):
    y, mo, d = (int(v) for v in iso.split("-"))
    dt = prop(e, name, "date")
    for k, v in zip(("year", "month", "day"), (y, mo, d)):
        ET.SubElement(dt, k).text = str(v)


def prop_policy(e, h, v):
    s = prop(e, "sizePolicy", "sizepolicy", hsizetype=h, vsizetype=v)
    ET.SubElement(s, "horstretch").text = "0"
    ET.SubElement(s, "verstretch").text = "0"


def prop_string(e, name, text, notr=False, tag="property"):
    attrs = {"notr": "true"} if notr else {}
    return prop(e, name, "string", text, tag=tag, **attrs)


def prop_bool(e, name, value, tag="property"):
    return prop(e, name, "bool", "true" if value else "false", tag=tag)


ALIGN = {
    "right aligned": "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter",
    "left aligned": "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignVCenter",
    "centred": "Qt::AlignCenter",
    "justified": "Qt::AlignJustify|Qt::AlignVCenter",
}

SIMPLE = {
    "disabled": ("enabled", "bool", "false"),
    "flat": ("flat", "bool", "true"),
    "checkable": ("checkable", "bool", "true"),
    "not checkable": ("checkable", "bool", "false"),
    "checked": ("checked", "bool", "true"),
    "unchecked": ("checked", "bool", "false"),
    "not default": ("default", "bool", "false"),
    "default button": ("default", "bool", "true"),
    "auto-default": ("autoDefault", "bool", "true"),
    "not auto-exclusive": ("autoExclusive", "bool", "false"),
    "word wrap": ("wordWrap", "bool", "true"),
    "scaled contents": ("scaledContents", "bool", "true"),
    "no auto-fill": ("autoFillBackground", "bool", "false"),
    "rich text": ("textFormat", "enum", "Qt::RichText"),
    "plain text": ("textFormat", "enum", "Qt::PlainText"),
    "automatic text format": ("textFormat", "enum", "Qt::AutoText"),
    "no frame": ("frameShape", "enum", "QFrame::NoFrame"),
    "styled panel": ("frameShape", "enum", "QFrame::StyledPanel"),
    "raised": ("frameShadow", "enum", "QFrame::Raised"),
    "sunken": ("frameShadow", "enum", "QFrame::Sunken"),
    "no focus": ("focusPolicy", "enum", "Qt::NoFocus"),
    "strong focus": ("focusPolicy", "enum", "Qt::StrongFocus"),
    "no context menu": ("contextMenuPolicy", "enum", "Qt::NoContextMenu"),
    "password echo": ("echoMode", "enum", "QLineEdit::Password"),
    "read-only": ("readOnly", "bool", "true"),
    "Tab moves the focus": ("tabChangesFocus", "bool", "true"),
    "wraps at the widget width": ("lineWrapMode", "enum", "QTextEdit::WidgetWidth"),
    "not editable": ("editable", "bool", "false"),
    "not closable": ("tabsClosable", "bool", "false"),
    "not movable": ("movable", "bool", "false"),
    "mouse tracking": ("mouseTracking", "bool", "true"),
    "pointing hand": ("cursor", "cursorShape", "PointingHandCursor"),
    "no edit triggers": ("editTriggers", "set", "QAbstractItemView::NoEditTriggers"),
    "no tab key navigation": ("tabKeyNavigation", "bool", "false"),
    "no drag": ("dragEnabled", "bool", "false"),
    "drag only": ("dragDropMode", "enum", "QAbstractItemView::DragOnly"),
    "drop indicator": ("showDropIndicator", "bool", "true"),
    "no drop indicator": ("showDropIndicator", "bool", "false"),
    "no drops": ("acceptDrops", "bool", "false"),
    "single selection": ("selectionMode", "enum", "QAbstractItemView::SingleSelection"),
    "select rows": ("selectionBehavior", "enum", "QAbstractItemView::SelectRows"),
    "elide middle": ("textElideMode", "enum", "Qt::ElideMiddle"),
    "grid": ("showGrid", "bool", "true"),
    "solid grid": ("gridStyle", "enum", "Qt::SolidLine"),
    "sorting": ("sortingEnabled", "bool", "true"),
    "scroll bars as needed": ("verticalScrollBarPolicy", "enum", "Qt::ScrollBarAsNeeded"),
    "horizontal scroll bar never": ("horizontalScrollBarPolicy", "enum", "Qt::ScrollBarAlwaysOff"),
    "vertical scroll bar never": ("verticalScrollBarPolicy", "enum", "Qt::ScrollBarAlwaysOff"),
    "no text interaction": ("textInteractionFlags", "set", "Qt::NoTextInteraction"),
    "no spin buttons": ("buttonSymbols", "enum", "QAbstractSpinBox::NoButtons"),
    "calendar popup": ("calendarPopup", "bool", "true"),
    "month section": ("currentSection", "enum", "QDateTimeEdit::MonthSection"),
    # Qt 6 dropped AdjustToMinimumContentsLength; this is its replacement.
    "adjusts to its minimum contents length":
        ("sizeAdjustPolicy", "enum", "QComboBox::AdjustToMinimumContentsLengthWithIcon"),
}

# Settings that write one number property.
NUMBER_SETTINGS = [
    (r"max length (\d+)", "maxLength"),
    (r"margin (\d+)", "margin"),
    (r"line width (\d+)", "lineWidth"),
    (r"current (\d+)", "currentIndex"),
    (r"layout spacing (\d+)", "tabSpacing"),  # a tool box's layout
]

HEADER_ATTRIBUTES = {
    "header cascading resizes": ("horizontalHeaderCascadingSectionResizes", "true"),
    "header sort indicator": ("horizontalHeaderShowSortIndicator", "true"),
    "header stretch last": ("horizontalHeaderStretchLastSection", "true"),
    "vertical header hidden": ("verticalHeaderVisible", "false"),
}


def apply_setting(row, e, s, delayed, header):
    """Writes one settings phrase; header-item phrases go to `header`."""
    if s == "no frame" and row.cls == "QComboBox":
        prop(e, "frame", "bool", "false")
        return
    if s in SIMPLE:
        name, kind, value = SIMPLE[s]
        prop(e, name, kind, value)
        if s == "scroll bars as needed":
            prop(e, "horizontalScrollBarPolicy", kind, value)
        return
    if s in ALIGN:
        prop(e, "alignment", "set", ALIGN[s])
        return
    if s in HEADER_ATTRIBUTES:
        name, value = HEADER_ATTRIBUTES[s]
        prop(e, name, "bool", value, tag="attribute")
        return
    m = re.fullmatch(r"(min|max) size (\d+) x (\d+)", s)
    if m:
        prop_size(e, "minimumSize" if m[1] == "min" else "maximumSize", m[2], m[3])
        return
    m = re.fullmatch(r"(min|max) width (\d+)", s)
    if m:
        if m[1] == "min":
            prop_size(e, "minimumSize", m[2], 0)
        else:
            prop_size(e, "maximumSize", m[2], 16777215)
        return
    m = re.fullmatch(r"Arial (\d+)( bold)?(, antialiased)?", s)
    if m:
        row.font = (int(m[1]), bool(m[2]))
        return
    if s == "antialiased":
        row.antialias = True
        return
    for pattern, name in NUMBER_SETTINGS:
        m = re.fullmatch(pattern, s)
        if m:
            prop(e, name, "number", m[1])
            return
    m = re.fullmatch(r"(min|max|value) (\d+)", s)
    if m:
        prop(e, {"min": "minimum", "max": "maximum", "value": "value"}[m[1]], "number", m[2])
        return
    m = re.fullmatch(r"icon size (\d+) x (\d+)", s)
    if m:
        prop_size(e, "iconSize", m[1], m[2])
        return
    m = re.fullmatch(r"(vertical )?header (default|minimum) section (\d+)", s)
    if m:
        name = ("verticalHeader" if m[1] else "horizontalHeader") + \
            ("DefaultSectionSize" if m[2] == "default" else "MinimumSectionSize")
        prop(e, name, "number", m[3], tag="attribute")
        return
    m = re.fullmatch(r"header minimum section (\d+)", s)
    if m:
        prop(e, "horizontalHeaderMinimumSectionSize", "number", m[1], tag="attribute")
        return
    m = re.fullmatch(r"header (font Arial (\d+) bold|centred|colours)(?: (\d+)-(\d+))?", s)
    if m:
        first = int(m[3]) if m[3] else 0
        last = int(m[4]) if m[4] else 10**6
        what = "font" if m[1].startswith("font") else m[1]
        header.append((what, first, last, int(m[2]) if m[2] else None))
        return
    m = re.fullmatch(r"(minimum )?date (\d{4}-\d\d-\d\d)", s)
    if m:
        prop_date(e, "minimumDate" if m[1] else "date", m[2])
        return
    m = re.fullmatch(r'pixmap "([^"]+)"', s)
    if m:
        prop(e, "pixmap", "pixmap", m[1])
        return
    if s == "scroll per pixel":
        prop(e, "verticalScrollMode", "enum", "QAbstractItemView::ScrollPerPixel")
        prop(e, "horizontalScrollMode", "enum", "QAbstractItemView::ScrollPerPixel")
        return
    if s == "size policy minimum":
        prop_policy(e, "Minimum", "Minimum")
        return
    if s == "no scroll bars":
        prop(e, "verticalScrollBarPolicy", "enum", "Qt::ScrollBarAlwaysOff")
        prop(e, "horizontalScrollBarPolicy", "enum", "Qt::ScrollBarAlwaysOff")
        return
    if s in ("horizontal line", "vertical line"):
        row.line = s.split()[0]
        return
    if s == "empty tool tip":
        prop_string(e, "toolTip", "")
        return
    if s == "empty accessible name":
        prop_string(e, "accessibleName", "")
        return
    if s in ("spacing 1", "no margins"):
        return  # layouts: written by write_layout
    sys.exit(f"{row.name}: unknown setting {s!r}")


# --- style sheets ------------------------------------------------------------

def icon_button(description):
    parts = [p.strip() for p in description.split(";")]
    images = [p.strip() for p in parts[0].split("/")]
    options = parts[1:]
    normal, hover = images[0], images[1]
    disabled = images[2] if len(images) > 2 else None
    background = "rgb(247,247,247)" if "on 247" in options else "rgb(234,234,234)"
    border = "none"
    for o in options:
        m = re.fullmatch(r"border (\d+)", o)
        if m:
            border = f"{m[1]}px solid rgb(247,247,247)"
    corners = ""
    if "left corners" in options:
        corners = " border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
    if "right corners" in options:
        corners = " border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
    sheet = (f"QPushButton {{ background-color: {background}; border: {border};{corners} image: {img(normal)}; }}\n"
             f"QPushButton:hover {{ background-color: rgb(247,247,247); image: {img(hover)}; }}")
    if "hover when checked" in options:
        sheet += f"\nQPushButton:checked {{ background-color: rgb(247,247,247); image: {img(hover)}; }}"
    if disabled:
        sheet += f"\nQPushButton:disabled {{ image: {img(disabled)}; }}"
    return sheet


def header_button(image):
    return (f"QPushButton {{ background-color: #4FA600; border: none; border-radius: 6px; "
            f"image: {img(image)}; image-position: center; }}\n"
            "QPushButton:hover { background-color: #87D300; }")


def clear_button(options):
    sheet = (f"QPushButton:enabled {{ background-color: rgb(234,234,234); border: none; "
             f"image: {img('clearSearchNormal.png')}; }}\n")
    if "hover" in options:
        sheet += "QPushButton:enabled:hover { background-color: rgb(247,247,247); }\n"
    sheet += f"QPushButton:enabled:pressed {{ image: {img('clearSearchClick.png')}; }}"
    return sheet


def tool_box_sheet(row, by_name):
    padding = 15 if "tab padding 15" in row.style else 20
    bodies = []
    for page in row.children:
        scroll = [c for c in page.children if c.cls == "QScrollArea"]
        bodies += [f"QWidget#{c.children[0].name}" for c in scroll] or [f"QWidget#{page.name}"]
    return (f"QToolBox {{ font: bold 10pt \"Arial\"; border-radius: 6px; }}\n"
            f"QToolBox::tab {{ background-color: rgb(234,234,234); height: 26px; padding-left: {padding}px; "
            "color: rgb(85,85,84); }\n"
            "QToolBox::tab:first { border-top-left-radius: 6px; border-top-right-radius: 6px; }\n"
            "QToolBox::tab:last { border-bottom-left-radius: 6px; border-bottom-right-radius: 6px; }\n"
            "QToolBox::tab:selected { color: #4FA600; }\n"
            "QGroupBox { font: bold 9pt \"Arial\"; color: rgb(85,85,84); border: none; }\n"
            f"{', '.join(bodies)} {{ background: {PAGE_GRADIENT}; color: rgb(85,85,84); }}")


def grid_sheet(row):
    firmware = row.name == "firmwareUpdateTable"
    rows = "\nQTableView::item { height: 40px; }" if "rows 40" in row.style else ""
    if firmware:
        border, last = "border: 1px solid white;", ""
    else:
        border = ("border: 1px solid transparent; border-right-color: white; "
                  "border-top-color: white; border-bottom-color: white;")
        last = "\nQHeaderView::section:last { border-right-color: transparent; }"
    section = "" if firmware else "font: bold 9pt \"Arial\";"
    return GRID_SHEET.format(rows=rows, section=section, border=border, last=last,
                             down=img("down_arrow.png"), up=img("up_arrow.png"))


def style_sheet(row, by_name):
    s = row.style
    if not s:
        return None
    if s.startswith("css: "):
        return s[5:]
    if s.startswith("icon: "):
        return icon_button(s[6:])
    if s.startswith("header button: "):
        return header_button(s[15:])
    if s.startswith("clear button"):
        return clear_button(s)
    if s.startswith("title bar"):
        return TITLE_BAR.format(25 if "indent 25" in s else 20)
    if s.startswith("tool box"):
        return tool_box_sheet(row, by_name)
    if s.startswith("grid"):
        return grid_sheet(row)
    if s == "list":
        return LIST_SHEET
    if s == "tab widget":
        return TAB_SHEET
    if s == "text edit":
        return ("QTextEdit { color: #555554; font: 9pt \"Arial\"; }" + ARROW_RULES + SCROLL_BAR_RULES)
    if s == "rounded button; no disabled colour":
        return pill(["top-left", "top-right", "bottom-left", "bottom-right"], disabled=False)
    if s in STYLE_FAMILIES:
        return STYLE_FAMILIES[s]
    sys.exit(f"{row.name}: unknown style {s!r}")


# --- texts ----------------------------------------------------------------------

def rich_text(text):
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">\n'
            '<html><head><meta name="qrichtext" content="1" /><style type="text/css">\n'
            'p, li { white-space: pre-wrap; }\n'
            "</style></head><body style=\" font-family:'Arial'; font-size:9pt; font-weight:400; font-style:normal;\">\n"
            '<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; '
            f'-qt-block-indent:0; text-indent:0px;">{text}</p></body></html>')


def unescape(text):
    return text.replace("\\n", "\n")


def write_text(row, e):
    """Writes the default texts; returns the header column texts and the page's item text."""
    tokens = [unescape(t) for t in row.text]
    columns, item, tabs = [], None, []
    if not tokens:
        image_only = row.cls == "QPushButton" or (row.cls == "QLabel" and row.name != "dialogMessageLabel")
        if image_only:
            prop_string(e, "text", "")
        return columns, item, tabs
    head = tokens[0]
    if head == "title":
        prop_string(e, "title", tokens[1])
    elif head == "mask":
        prop_string(e, "inputMask", tokens[1])
        if len(tokens) > 2:
            prop_string(e, "text", tokens[3])
    elif head == "text":
        prop_string(e, "text", tokens[1])
        if len(tokens) > 2:
            prop_string(e, "inputMask", tokens[3])
        if row.cls == "QPlainTextEdit":
            e.remove(e.findall("property")[-1])
            prop_string(e, "plainText", tokens[1])
    elif head == "tabs":
        tabs = tokens[1:]
    elif head == "item":
        item = tokens[1]
    elif head == "html":
        prop_string(e, "text", rich_text(tokens[1]))
    elif head == "columns":
        columns = tokens[1:]
    elif len(tokens) == 1:
        prop_string(e, "text", head)
    else:
        sys.exit(f"{row.name}: cannot read text {row.text!r}")
    return columns, item, tabs


def write_columns(e, columns, header):
    for i, text in enumerate(columns):
        c = ET.SubElement(e, "column")
        prop_string(c, "text", text)
        for what, first, last, size in header:
            if not first <= i <= last:
                continue
            if what == "font":
                prop_font(c, size, bold=True)
            elif what == "centred":
                prop(c, "textAlignment", "set", "AlignCenter")
            elif what == "colours":
                for role, (r, g, b) in (("background", (234, 234, 234)), ("foreground", (85, 85, 84))):
                    brush = prop(c, role, "brush", brushstyle="SolidPattern")
                    color = ET.SubElement(brush, "color", alpha="255")
                    for k, v in zip(("red", "green", "blue"), (r, g, b)):
                        ET.SubElement(color, k).text = str(v)


# --- tree --------------------------------------------------------------------------

def write_widget(row, parent_element, by_name):
    cls = row.cls
    e = ET.SubElement(parent_element, "widget", {"class": cls, "name": row.name})
    row.element = e
    row.font = None
    row.antialias = False
    row.line = None
    header = []
    if row.geometry:
        prop_rect(e, *row.geometry)
    parent, kind, _ = container_of(row)
    if kind in ("tab", "page", "content"):
        # MainWindow puts the page into its container as soon as uic makes it
        # (FormPagePlacement). Not tool box items: a tool box wraps each item
        # in a scroll area of its own when the item is added.
        prop_string(e, "pageOf", parent, notr=True)
    for s in row.settings:
        apply_setting(row, e, s, None, header)
    if row.font or row.antialias:
        size, bold = row.font or (9, False)
        prop_font(e, size, bold, row.antialias)
    if cls == "QFrame" and (row.line or row.style in ("grey line", "white line")):
        w, h = row.geometry[2:]
        shape = row.line or ("vertical" if w == 1 and h > 1 else "horizontal")
        prop(e, "frameShape", "enum", "QFrame::VLine" if shape == "vertical" else "QFrame::HLine")
        prop(e, "frameShadow", "enum", "QFrame::Plain")
    sheet = style_sheet(row, by_name)
    if sheet and "{" not in sheet:
        # A sheet without a selector would also restyle every child.
        sheet = f"{row.cls}#{row.name} {{ {sheet} }}"
    if sheet is not None:
        prop_string(e, "styleSheet", sheet, notr=True)
    columns, item, tabs = write_text(row, e)
    if columns:
        write_columns(e, columns, header)
    if kind == "tab":
        tab_widget = by_name[parent]
        prop_string(e, "title", tab_widget.tab_texts[container_of(row)[2]], tag="attribute")
    if kind == "item":
        prop_string(e, "label", item or "", tag="attribute")
    row.tab_texts = tabs
    for child in row.children:
        if child.cls == "QHBoxLayout":
            write_layout(child, e, by_name)
        else:
            write_widget(child, e, by_name)
    for name in ZORDER.get(row.name, []) or shadow_first(row):
        ET.SubElement(e, "zorder").text = name


def shadow_first(row):
    """A shadow label lies beneath the panel it shadows, though made after it."""
    shadows = [c.name for c in row.children if c.style == "shadow"]
    if not shadows:
        return []
    return shadows + [c.name for c in row.children
                      if c.style != "shadow" and c.cls != "QHBoxLayout"]


def write_layout(row, parent_element, by_name):
    layout = ET.SubElement(parent_element, "layout", {"class": row.cls, "name": row.name})
    if "spacing 1" in row.settings:
        prop(layout, "spacing", "number", 1)
    if "no margins" in row.settings:
        for side in ("leftMargin", "topMargin", "rightMargin", "bottomMargin"):
            prop(layout, side, "number", 0)
    for child in sorted(row.children, key=lambda c: container_of(c)[2]):
        item = ET.SubElement(layout, "item")
        write_widget(child, item, by_name)


def main_window(root):
    w = ET.SubElement(root, "widget", {"class": "QMainWindow", "name": "MainWindow"})
    prop_rect(w, 0, 0, 1280, 1024)
    prop_policy(w, "Maximum", "Maximum")
    prop_size(w, "maximumSize", 1280, 1024)
    prop_size(w, "baseSize", 0, 0)
    prop_font(w, 9)
    prop_string(w, "windowTitle", "Vexa")
    prop_string(w, "styleSheet", "", notr=True)
    prop_size(w, "iconSize", 0, 0)
    return w


def main():
    rows, by_name = read_table()
    top = []
    for row in rows:
        parent, _, _ = container_of(row)
        if parent == "MainWindow":
            top.append(row)
        elif parent not in by_name:
            sys.exit(f"{row.name}: unknown parent {parent}")
        else:
            by_name[parent].children.append(row)
    # a tab widget's texts must be known before its pages are written
    for row in rows:
        if row.text and row.text[0] == "tabs":
            row.tab_texts = row.text[1:]

    root = ET.Element("ui", version="4.0")
    ET.SubElement(root, "class").text = "MainWindow"
    window = main_window(root)
    for row in top:
        write_widget(row, window, by_name)

    custom = ET.SubElement(root, "customwidgets")
    for name, (base, header) in PROMOTED.items():
        c = ET.SubElement(custom, "customwidget")
        ET.SubElement(c, "class").text = name
        ET.SubElement(c, "extends").text = base
        ET.SubElement(c, "header").text = header

    focus = FOCUS.read_text().split()
    for name in focus:
        if name not in by_name:
            sys.exit(f"focus chain: unknown widget {name}")
    # Qt 6.4's setTabOrder treats a tab widget (its focus proxy is its own tab
    # bar) as a block reaching to its last focusable descendant; chaining from it
    # to a widget inside one of its tabs splits the focus chain into two loops,
    # and Tab then never leaves one of them. The tab widget is therefore left out
    # of the chain: its tab bar follows the last header button.
    stops = ET.SubElement(root, "tabstops")
    for name in focus:
        if by_name[name].cls != "QTabWidget":
            ET.SubElement(stops, "tabstop").text = name

    ET.SubElement(root, "resources")
    connections = ET.SubElement(root, "connections")
    for sender, signal, receiver, slot in CONNECTIONS:
        c = ET.SubElement(connections, "connection")
        for tag, value in (("sender", sender), ("signal", signal), ("receiver", receiver), ("slot", slot)):
            ET.SubElement(c, tag).text = value

    ET.indent(root, space=" ")
    text = '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n"
    OUTPUT.write_text(text, encoding="utf-8")
    print(f"wrote {OUTPUT} ({len(rows)} named widgets)")


if __name__ == "__main__":
    main()
