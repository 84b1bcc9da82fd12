#!/usr/bin/python3
"""The report page in a real browser, headless Chromium driven by selenium:
the page of the committed results files and one of a CPU named to break
HTML. It opens with no console error and no request outside file://, its
paragraphs and cells are the model's, two machines chosen show their
comparison and a link keeps the choice, a point shows its figure on hover,
a key entry hides and shows its line in its own plot alone, a header sorts
its table, and a name is text, never markup.

Without Chromium, chromedriver or selenium the tests are skipped, except
where CI is set: there they fail, so that CI cannot pass them unrun."""

import json
import os
import pathlib
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import markers  # noqa: E402
from model import cycles  # noqa: E402
from model.fleet import Fleet  # noqa: E402
from model.machine import Machine  # noqa: E402
from results import BASELINE, RESULTS, counts_digest, load_results  # noqa: E402
from views import compare, page, plots, tables, words  # noqa: E402
from views.vocabulary import Figures  # noqa: E402

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    webdriver = None

DRIVER = pathlib.Path("/usr/bin/chromedriver")
NASTY = 'Not /really/ <fast> "</td><script>alert(1)</script>'
CELLS = "return Array.from(document.querySelectorAll(arguments[0])).map(" \
        "row => Array.from(row.cells).map(cell => cell.textContent))"
BROWSER = None


def setUpModule():
    global BROWSER
    found = {"selenium": webdriver, "chromium": shutil.which("chromium"),
             "chromedriver": DRIVER.exists()}
    if lacking := [name for name, there in found.items() if not there]:
        said = (f"the page's browser test needs {', '.join(lacking)} (apt-get install chromium "
                "chromium-driver python3-selenium; run it with /usr/bin/python3)")
        if os.environ.get("CI", "").lower() not in ("", "0", "false"):
            raise RuntimeError(said)
        print(f"skipped: {said}", file=sys.stderr)
        raise unittest.SkipTest(said)
    options = webdriver.ChromeOptions()
    profile = tempfile.mkdtemp()
    # No sandbox: CI runs as root, where Chromium's sandbox will not start.
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 "--window-size=1400,1000"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    BROWSER = webdriver.Chrome(service=Service(str(DRIVER)), options=options)
    unittest.addModuleCleanup(shutil.rmtree, profile, ignore_errors=True)
    unittest.addModuleCleanup(BROWSER.quit)


def plain(text):
    """What a browser shows of a view's text: its ** and ` markup gone."""
    return re.sub(r"`([^`]+)`", r"\1", re.sub(r"\*\*(.+?)\*\*", r"\1", text))


def plain_rows(rows):
    return [[plain(cell) for cell in row] for row in rows]


class PageTest(unittest.TestCase):
    fleet = None

    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp())
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        details = markers.headed_figures(markers.markdown_files(), page.DETAILED)
        cls.url = page.write(cls.fleet, cls.folder / "report.html", details).as_uri()

    def setUp(self):
        BROWSER.get_log("browser"), BROWSER.get_log("performance")
        BROWSER.get(self.url)

    def tearDown(self):
        """Whatever a test did, the page logged no error and asked for
        nothing outside its file (the browser's own pages aside)."""
        errors = [entry["message"] for entry in BROWSER.get_log("browser")
                  if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        requests = [event["params"] for entry in BROWSER.get_log("performance")
                    if (event := json.loads(entry["message"])["message"])["method"]
                    == "Network.requestWillBeSent"]
        outside = [found["request"]["url"] for found in requests
                   if found.get("documentURL", "").startswith("file:")
                   and not found["request"]["url"].startswith("file:")]
        self.assertEqual(outside, [])
        self.assertTrue(any(found["request"]["url"] == self.url for found in requests))

    def cells(self, selector):
        return BROWSER.execute_script(CELLS, selector)

    def plot(self, name, script, *args):
        """`script` run with `svg`, the plot `name`'s SVG element."""
        return BROWSER.execute_script(f"const svg = document.querySelector('#plot-{name} svg');"
                                      + script, *args)

    def visibility(self, name, element):
        return self.plot(name, f"return getComputedStyle(svg.getElementById('{element}'))"
                               ".visibility")

    def hover_first_tip(self, name, line=None):
        """Moves to the first point with a tip of plot `name`, of a line whose
        title starts with `line` where given: the text its box then shows."""
        point = self.plot(name, "return Array.from(svg.querySelectorAll('g[id^=gnuplot_plot_]'))"
                                ".filter(g => arguments[0] === null || "
                                "g.querySelector(':scope > title')?.textContent.startsWith(arguments[0]))"
                                ".map(g => g.querySelector('g.tip use')).find(use => use)", line)
        ActionChains(BROWSER).move_to_element(point).perform()
        self.assertEqual(self.plot(name, "return svg.getElementById('hypertextbox')"
                                         ".getAttribute('visibility')"), "visible")
        return self.plot(name, "return svg.getElementById('hypertext').textContent")

    def cycles_tips(self):
        return {plots.tip(machine, sort, name.split("/", 1)[1], step).replace('"', "'")
                for machine in self.fleet for sort in self.fleet.compared()
                for name in machine.cases if name.startswith(f"{sort.name}/")
                if (step := cycles.step_figure(machine, sort, name.split("/", 1)[1]))}

    def assert_sections_are_the_models(self):
        docs = self.fleet.docs_machine()
        for name, machine in self.fleet.machines.items():
            section = f"section#cpu-{name}"
            with self.subTest(machine.label):
                self.assertEqual(BROWSER.find_element(By.CSS_SELECTOR, f"{section} h2").text
                                 .removesuffix(" (the docs' machine)"), machine.label)
                self.assertEqual(BROWSER.find_element(By.CSS_SELECTOR, f"{section} p.paragraph")
                                 .get_attribute("textContent"),
                                 plain(words.paragraph(self.fleet, machine, docs)))
                for table, _ in page.ACROSS:
                    found = getattr(tables, table)(self.fleet)
                    rows = [row for row, owner in zip(found.rows, found.machines)
                            if owner is machine]
                    self.assertEqual(self.cells(f"{section} table[data-table={table}] tbody tr"),
                                     plain_rows(rows))


class CommittedFiles(PageTest):
    fleet = load_results(RESULTS, json.loads(BASELINE.read_text()))

    def test_each_cpu_and_the_docs_machine_show_the_models_words_and_cells(self):
        self.assert_sections_are_the_models()
        for table, _ in page.ACROSS:
            self.assertEqual(self.cells(f"#across table[data-table={table}] tbody tr"),
                             plain_rows(getattr(tables, table)(self.fleet).rows))
        figures = Figures(self.fleet.docs_machine(), self.fleet.baseline, self.fleet)
        shown = markers.headed_figures(markers.markdown_files(), page.DETAILED)
        self.assertEqual({call.split()[0] for _, _, call in shown}, set(page.DETAILED))
        for _, _, call in shown:
            self.assertEqual(self.cells(f"#docs-machine table[data-table={call.split()[0]}] "
                                        "tbody tr"), plain_rows(figures.value(call).rows))

    def test_two_machines_chosen_show_their_comparison_and_a_link_reopens_it(self):
        names = sorted(self.fleet.machines)
        for a, b in ((names[1], names[2]), (names[2], names[0])):
            Select(BROWSER.find_element(By.ID, "compare-a")).select_by_value(a)
            Select(BROWSER.find_element(By.ID, "compare-b")).select_by_value(b)
            expected = compare.pair(self.fleet[a], self.fleet[b], self.fleet.baseline,
                                    counts_digest)
            shown = "#compare .pair:not([hidden]) table tbody tr"
            self.assertEqual(self.cells(shown), plain_rows(expected.rows))
            self.assertEqual([found.get_attribute("textContent") for found in
                              BROWSER.find_elements(By.CSS_SELECTOR, "#compare .pair:not("
                                                    "[hidden]) p.paragraph")],
                             [plain(said) for said in expected.paragraphs])
            link = BROWSER.current_url
            self.assertTrue(link.endswith(f"#compare={a},{b}"), link)
            BROWSER.get("about:blank")
            BROWSER.get(link)
            self.assertEqual(self.cells(shown), plain_rows(expected.rows))
            self.assertEqual(Select(BROWSER.find_element(By.ID, "compare-b"))
                             .first_selected_option.get_attribute("value"), b)

    def test_a_point_shows_its_figure_and_a_key_entry_hides_its_line_in_its_plot_alone(self):
        tip = self.hover_first_tip("cycles")
        self.assertIn(tip, self.cycles_tips())
        self.assertTrue(tip.startswith(self.fleet.ordered()[0].label), tip)
        self.assertRegex(self.hover_first_tip("latency"), r"bytes: [\d.]+ cycles a load$")
        self.assertEqual(self.plot("cycles", "return svg.getElementById('hypertext')"
                                             ".textContent"), tip)
        # The second plot's first line, then a line of the first plot's second panel.
        for name, line, others in (("latency", "gnuplot_plot_1", [("cycles", "gnuplot_plot_1a")]),
                                   ("cycles", "gnuplot_plot_1b", [("cycles", "gnuplot_plot_1a"),
                                                                  ("latency", "gnuplot_plot_1")])):
            entry = BROWSER.find_element(By.CSS_SELECTOR,
                                         f"#plot-{name} g[id='{line}_keyentry'] text")
            tip = f"return getComputedStyle(svg.getElementById('{line}')" \
                  ".querySelector('g.tip use')).visibility"
            for shown in ("hidden", "visible"):
                entry.click()
                self.assertEqual(self.visibility(name, line), shown, f"{name} {line}")
                self.assertEqual(self.plot(name, tip), shown, f"the tips of {name} {line}")
                for other in others:
                    self.assertEqual(self.visibility(*other), "visible", f"{other} {shown}")

    def test_a_click_on_a_header_sorts_its_table_by_number_and_stably(self):
        table = "#across table[data-table=steps_table]"
        before = self.cells(f"{table} tbody tr")
        # A column of cycles where 10.0 would sort before 9.9 as text; rows
        # with nothing measured in it go last, in the order they had.
        column = next(index for index in range(2, len(before[0]))
                      if sorted(found := [lead(row[index]) for row in before if lead(row[index])])
                      != sorted(found, key=str))
        header = BROWSER.find_elements(By.CSS_SELECTOR, f"{table} th")
        for order in ("ascending", "descending"):
            header[column].click()
            after = self.cells(f"{table} tbody tr")
            self.assertEqual(sorted(after), sorted(before))
            read = [lead(row[column]) for row in after if lead(row[column])]
            self.assertEqual(read, sorted(read, reverse=order == "descending"))
            self.assertEqual(after[len(read):], [row for row in before if not lead(row[column])])
            self.assertEqual(header[column].get_attribute("aria-sort"), order)
        header[0].click()
        self.assertEqual(self.cells(f"{table} tbody tr"), sorted(after, key=lambda row: row[0]))


def lead(cell):
    """The number a cell begins with, or None."""
    found = re.match(r"\d+(\.\d+)?", cell)
    return found and float(found.group())


def nasty_fleet():
    """The docs' machine beside the Xeon's record with a CPU and a compiler
    named in HTML, so that its name reaches every table, the paragraphs, the
    plots and the selects."""
    docs = json.loads((RESULTS / "amd-epyc-f25-m17.json").read_text())
    data = json.loads((RESULTS / "intel-xeon-f6-m167.json").read_text())
    data["context"] |= {"cpu": NASTY, "compiler": "<b>GNU</b> & `</td>`"}
    nasty = Machine(data, "nasty")
    return Fleet({"amd-epyc-f25-m17": Machine(docs, "amd-epyc-f25-m17"),
                  nasty.machine_name: nasty}, json.loads(BASELINE.read_text()), counts_digest)


class NamesThatLookLikeHtml(PageTest):
    fleet = nasty_fleet()

    def test_a_cpu_named_in_html_is_text_everywhere_and_runs_nothing(self):
        with self.assertRaises(NoAlertPresentException):
            BROWSER.switch_to.alert.text
        self.assertFalse(BROWSER.execute_script(
            "return Array.from(document.querySelectorAll('script'))"
            ".some(script => script.textContent.includes('alert'))"))
        self.assert_sections_are_the_models()
        nasty = next(machine for machine in self.fleet if NASTY in machine.label)
        label = nasty.label
        drawn = [name for name in plots.PLOTS
                 if nasty not in (machine for machine, _ in self.fleet.left_out(name))]
        for name in drawn:  # a tip's quotes are typographic, not its strings' own
            self.assertTrue(self.hover_first_tip(name, label).startswith(
                label.translate(plots.TIP_QUOTES) + ", "))
        options = [option.text for option in
                   Select(BROWSER.find_element(By.ID, "compare-a")).options]
        self.assertTrue(any(option.startswith(label) for option in options), options)
        with self.assertRaises(NoAlertPresentException):
            BROWSER.switch_to.alert.text


if __name__ == "__main__":
    unittest.main()
