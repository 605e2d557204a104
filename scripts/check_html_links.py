#!/usr/bin/env python3
"""Opens every link of every HTML page under a directory, as a browser would.

A relative link must name a file under the directory (never outside it) that
exists, and a #fragment an element of that page with that id; web addresses
are not followed. Prints each dead link and fails on any; with --expect-pages
N, also fails unless N pages were read. Usage:
  check_html_links.py DIRECTORY [--expect-pages N]
"""
import argparse
import sys
from html.parser import HTMLParser
from pathlib import Path
from urllib.parse import unquote, urlsplit


class PageReader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if attributes.get("id"):
            self.ids.add(attributes["id"])
        if tag == "a" and attributes.get("name"):
            self.ids.add(attributes["name"])
        for name in ("href", "src"):
            if attributes.get(name) is not None:
                self.links.append(attributes[name])


def read(page):
    reader = PageReader()
    reader.feed(page.read_text(encoding="utf-8"))
    return reader


def dead_links(top):
    top = top.resolve()
    pages = sorted(top.rglob("*.html"))
    read_pages = {page: read(page) for page in pages}
    problems = []
    links = 0
    for page, reader in read_pages.items():
        for link in reader.links:
            parts = urlsplit(link)
            if parts.scheme or parts.netloc:
                continue
            links += 1
            target = (page.parent / unquote(parts.path)).resolve() if parts.path else page
            where = f"{page.relative_to(top)}: {link}"
            if not target.is_relative_to(top):
                problems.append(f"{where}: leaves the package")
            elif not target.is_file():
                problems.append(f"{where}: no such file")
            elif parts.fragment:
                ids = read_pages[target].ids if target in read_pages else None
                if ids is None:
                    problems.append(f"{where}: a fragment of a file that is no page")
                elif unquote(parts.fragment) not in ids:
                    problems.append(f"{where}: no such heading")
    return len(pages), links, problems


def self_test():
    """The checker against pages whose faults are known: each must be found."""
    import tempfile
    cases = [  # (a link in top/a.html, what is wrong with it or None)
        ('<a href="b.html">', None), ('<a href="b.html#there">', None), ('<a href="#here">', None),
        ('<a href="sub/c%20d.txt">', None), ('<a href="https://example.org/x.html">', None),
        ('<a href="none.html">', "no such file"), ('<a href="b.html#nowhere">', "no such heading"),
        ('<a href="../outside.html">', "leaves the package"), ('<img src="none.png">', "no such file"),
        ('<a href="sub/c%20d.txt#x">', "a fragment of a file that is no page"),
    ]
    failed = False
    with tempfile.TemporaryDirectory() as directory:
        top = Path(directory) / "top"
        (top / "sub").mkdir(parents=True)
        (top / "sub" / "c d.txt").write_text("text\n")
        (top / "b.html").write_text('<h2 id="there">There</h2>\n')
        (Path(directory) / "outside.html").write_text("<p>outside</p>\n")
        for link, expected in cases:
            (top / "a.html").write_text(f'<h1 id="here">Here</h1>\n<p>{link}x</a></p>\n')
            _, _, problems = dead_links(top)
            got = problems[0].rsplit(": ", 1)[1] if problems else None
            if got != expected:
                print(f"self-test: {link}: expected {expected}, got {got}")
                failed = True
    return failed


def main():
    if self_test():
        return 1
    parser = argparse.ArgumentParser()
    parser.add_argument("directory", type=Path)
    parser.add_argument("--expect-pages", type=int)
    arguments = parser.parse_args()
    pages, links, problems = dead_links(arguments.directory)
    for problem in problems:
        print(problem)
    print(f"{pages} pages, {links} relative links opened, {len(problems)} dead")
    if arguments.expect_pages is not None and pages != arguments.expect_pages:
        print(f"expected {arguments.expect_pages} pages")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
