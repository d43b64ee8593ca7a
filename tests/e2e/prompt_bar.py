"""The program's permission prompt as a test sees it: a bar of its own colour over the top of the
page, answered from the keyboard (F6 moves to its first button, "Разрешить"; Tab to "Запретить";
Escape closes it). Its buttons take input only once a question has been on screen for ARMED_AFTER
seconds."""

import time

from desktop import poll

COLOUR = (0x24, 0x33, 0x55)  # the bar's colour (gtk_permission_prompt.cpp)
TOLERANCE = 4  # per colour channel
ROWS = 60  # the bar lies over the top of the page
MIN_PIXELS = 2000  # a bar, not a stray pixel of the page
ALLOW = ("F6", "Return")
REFUSE = ("F6", "Tab", "Return")
CLOSE = ("F6", "Escape")
ARMED_AFTER = 0.75 + 0.35  # the bar's delay (gtk_permission_prompt.cpp) and a margin for a busy machine


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, colour))


def shown(desktop, wid) -> bool:
    _, _, width, _ = desktop.geometry(wid)
    points = [(x, y) for y in range(ROWS) for x in range(0, width, 2)]
    pixels = desktop.pixels(points, window=wid)
    return sum(1 for p in pixels if near(p, COLOUR)) * 2 >= MIN_PIXELS


def wait(desktop, wid, visible=True):
    poll(lambda: shown(desktop, wid) == visible, 30, interval=0.3,
         what="the permission prompt" + ("" if visible else " to go"))


def answer(desktop, wid, keys):
    wait(desktop, wid)
    time.sleep(ARMED_AFTER)
    desktop.activate(wid)
    for key in keys:
        desktop.key(key)
