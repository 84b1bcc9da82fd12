#!/usr/bin/env python3
"""The report page's writer, without a browser: what a file says is text in
the page whatever it holds, a cell's bold and code after escaping, the
headings that the docs' tables are shown under, and the page's weight."""

import html.parser
import json
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import markers  # noqa: E402
from fixtures import machine  # noqa: E402
from model.fleet import Fleet  # noqa: E402
from results import BASELINE, RESULTS, load_results  # noqa: E402
from views import page, plots  # noqa: E402
from views.page import inline  # noqa: E402

HAS_GNUPLOT = shutil.which("gnuplot") is not None


class Parsed(html.parser.HTMLParser):
    """The elements a page opens, and its text."""

    def __init__(self, text):
        super().__init__()
        self.tags, self.text = [], []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)

    def handle_data(self, data):
        self.text.append(data)


class Cells(unittest.TestCase):
    def test_bold_and_code_are_markup_and_everything_else_is_text(self):
        for given, written in [
                ("**1.66 (1.55–1.79)**", "<strong>1.66 (1.55–1.79)</strong>"),
                ("GNU 12.2.0, `5f90b1f`", "GNU 12.2.0, <code>5f90b1f</code>"),
                ("<b>x</b> & \"y\" 'z'", "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; &#x27;z&#x27;"),
                ("**</td>** `<script>`", "<strong>&lt;/td&gt;</strong> <code>&lt;script&gt;</code>"),
                ("`**not bold**`", "<code>**not bold**</code>"),
                ("3 ** 2, a lone ` tick", "3 ** 2, a lone ` tick"),
                ("", "")]:
            with self.subTest(given):
                self.assertEqual(inline(given), written)


@unittest.skipUnless(HAS_GNUPLOT, "the page's plots need gnuplot (apt-get install gnuplot-nox)")
class Page(unittest.TestCase):
    def test_what_a_file_says_is_text_wherever_the_page_shows_it(self):
        said = {"cpu": 'Not /really/ <fast> "</td><script>alert(1)</script>',
                "compiler": "<b>GNU</b> & <i>co</i>", "commit": "`</td><td>`",
                "date": "<!-- 2026 -->"}
        strange = machine({"context": said}, "strange", cpu=said["cpu"])
        fleet = Fleet({"strange": strange, "plain": machine({}, "plain", cpu="Plain")})
        found = Parsed(page.page(fleet))
        # The page's own script and gnuplot's two in each plot, and no element of a file's.
        self.assertEqual(found.tags.count("script"), 1 + 2 * len(plots.PLOTS))
        self.assertFalse({"b", "i"} & set(found.tags))
        text = "".join(found.text)
        for value in said.values():
            self.assertIn(value.strip("`"), text)

    def test_the_page_of_the_committed_files_weighs_under_3_mb(self):
        fleet = load_results(RESULTS, json.loads(BASELINE.read_text()))
        details = markers.headed_figures(markers.markdown_files(), page.DETAILED)
        self.assertLess(len(page.page(fleet, details).encode()), 3 * 10 ** 6)


class DocsTables(unittest.TestCase):
    def test_a_table_is_shown_under_its_docs_heading_outside_code_blocks(self):
        with tempfile.TemporaryDirectory() as scratch:
            doc = pathlib.Path(scratch) / "doc.md"
            doc.write_text("# Performance\n\n## Where a run's time goes\n\n```sh\n# a comment\n"
                           "```\n<!-- fig run_table -->\n<!-- /fig -->\n"
                           "<!-- fig machine -->x<!-- /fig -->\n")
            self.assertEqual(markers.headed_figures([doc], page.DETAILED, doc.parent),
                             [("doc.md", "Where a run's time goes", "run_table")])


if __name__ == "__main__":
    unittest.main()
