"""The bar the main window shows above a page that is not one of the site's own, as a test sees it:
a band of its own colour across the top of the window's inside, above the page."""

COLOUR = (0x4A, 0x3B, 0x0C)  # the bar's colour (gtk_outside_bar.cpp)
TOLERANCE = 4  # per colour channel
EDGE_X = 2  # inside the bar's left padding: never the text
MAX_ROWS = 80


def near(pixel, colour=COLOUR):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, colour))


def height(desktop, wid) -> int:
    """How many rows the bar takes at the top of the window; 0 when it is not shown."""
    pixels = desktop.pixels([(EDGE_X, y) for y in range(MAX_ROWS)], window=wid)
    rows = 0
    for pixel in pixels:
        if not near(pixel):
            break
        rows += 1
    return rows


def button_centre(desktop, wid):
    """Window-relative centre of the bar's button: the last run of other colours along the bar's
    middle row."""
    rows = height(desktop, wid)
    _, _, width, _ = desktop.geometry(wid)
    y = rows // 2
    pixels = desktop.pixels([(x, y) for x in range(width)], window=wid)
    xs = [x for x, p in enumerate(pixels) if not near(p)]
    right = xs[-1]
    left = right
    while left - 1 in xs:
        left -= 1
    return (left + right) // 2, y
