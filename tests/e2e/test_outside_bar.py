"""The bar above somebody else's page: however another site comes into the main window, a bar above
the page names its origin and offers a way back; the site's own pages never have it."""

import outside_bar
from desktop import poll
from harness import E2ETestCase

OUTSIDE_PAGE = "https://outside.example/outside.html"


class OutsideBar(E2ETestCase):
    def bar_height(self, prog):
        return outside_bar.height(self.env.desktop, prog.wid)

    def wait_outside_page(self, prog, since):
        return self.wait_ready(prog, since, pred=lambda e: e.value["href"].startswith(OUTSIDE_PAGE))

    def wait_bar(self, prog, shown=True):
        poll(lambda: (self.bar_height(prog) > 0) == shown, 20, interval=0.2,
             what="the bar above the outside page" + ("" if shown else " to go"))

    def test_every_way_into_another_site_shows_the_bar(self):
        cases = [  # what brings the other site in, and how the program starts on it
            ("script navigation", dict(home="leave_by_script.html")),
            ("meta refresh", dict(home="leave_by_refresh.html")),
            ("302 from the site", dict(home="blank.html", redirect_home=OUTSIDE_PAGE)),
        ]
        for name, start in cases:
            with self.subTest(name):
                prog = self.launch_here(wait_page=False, **start)
                self.wait_outside_page(prog, prog.since)
                self.wait_bar(prog)
                self.assertLess(self.bar_height(prog), 60, "a slim bar")
                prog.stop()

    def test_a_form_sent_to_another_site_shows_the_bar_and_its_button_comes_back(self):
        prog = self.launch_here("leave_by_form.html")
        self.assertEqual(self.bar_height(prog), 0, "nothing on the site's own page")
        since = self.click_element(prog, prog.page, "submit")
        self.wait_outside_page(prog, since)
        self.wait_bar(prog)
        # The page's top is just below the bar, none of it under it.
        x, y = outside_bar.button_centre(self.env.desktop, prog.wid)
        wx, wy, _, _ = self.env.desktop.geometry(prog.wid)
        since = self.env.site.mark()
        self.env.desktop.click(wx + x, wy + y)
        self.wait_ready(prog, since, pred=lambda e: e.value["href"] == "https://veskaro.ru/")
        self.wait_bar(prog, shown=False)
