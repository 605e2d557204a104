#!/usr/bin/env python3
"""Makes the manual's HTML pages from README.md and doc/*.md, for a package.

README.md becomes README.html at the top of OUT_DIR, each doc/NAME.md becomes
doc/NAME.html, and every relative link is made to work where the pages are
unpacked: a link to one of the pages points at its HTML page, and a link to
another file points at the name the package gives that file (given as
--carry SOURCE=PACKAGED, both relative to the top). A link to a file the
package does not carry, or to a heading a page does not have, fails the run:
a package never ships a dead link. Headings get the anchors GitHub gives them,
which the pages' own links use (doc/check_links.py).

Uses python3-markdown-it (Debian's; CommonMark, as GitHub reads the pages).
Usage:
  markdown_pages.py SOURCE_DIR OUT_DIR [--carry SOURCE=PACKAGED]...
"""
import argparse
import html
import posixpath
import re
import sys
from pathlib import Path
from urllib.parse import urlsplit

from markdown_it import MarkdownIt

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "doc"))
from check_links import slug  # noqa: E402  (the anchors the pages' links are written for)

STYLE = """body{font-family:system-ui,sans-serif;max-width:50em;margin:2em auto;padding:0 1em;line-height:1.5}
code,pre{font-family:ui-monospace,Consolas,monospace}pre{background:#f4f4f4;padding:.6em;overflow-x:auto}
table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em;vertical-align:top}"""


def heading_text(inline):
    """A heading's text as its anchor is made from it: code spans by their content."""
    return "".join(child.content for child in (inline.children or []) if child.type in ("text", "code_inline"))


def packaged_href(href, page, targets, problems):
    """Where a link of page points inside the package, or None for a dead one."""
    if urlsplit(href).scheme or href.startswith("#"):
        return href
    path, _, fragment = href.partition("#")
    source = posixpath.normpath(posixpath.join(posixpath.dirname(page), path))
    packaged = targets.get(source)
    if packaged is None:
        problems.append(f"{page}: {href}: the package does not carry {source}")
        return None
    here = posixpath.dirname(targets[page]) or "."
    return posixpath.relpath(packaged, here) + (f"#{fragment}" if fragment else "")


def convert(source_dir, page, targets, problems):
    """The HTML page for page: CommonMark with tables, as GitHub shows it."""
    text = (source_dir / page).read_text(encoding="utf-8")
    md = MarkdownIt("commonmark", {"html": True}).enable("table")
    tokens = md.parse(text)
    seen = {}
    for index, token in enumerate(tokens):
        if token.type == "heading_open":
            # Repeated headings are numbered, as GitHub numbers them.
            base = slug(heading_text(tokens[index + 1]))
            count = seen.get(base, 0)
            seen[base] = count + 1
            token.attrSet("id", base if count == 0 else f"{base}-{count}")
        for child in token.children or []:
            if child.type == "link_open":
                href = packaged_href(child.attrGet("href") or "", page, targets, problems)
                if href is not None:
                    child.attrSet("href", href)
    body = md.renderer.render(tokens, md.options, {})
    title_match = re.search(r"^#\s+(.*)$", text, re.MULTILINE)
    title = html.escape(title_match.group(1).replace("`", "")) if title_match else "quelvane"
    return (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
            f'<meta name="viewport" content="width=device-width, initial-scale=1">\n<style>{STYLE}</style>\n'
            f"</head>\n<body>\n{body}</body>\n</html>\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir", type=Path)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--carry", action="append", default=[], metavar="SOURCE=PACKAGED")
    arguments = parser.parse_args()
    source_dir = arguments.source_dir
    pages = ["README.md"] + sorted(f"doc/{p.name}" for p in (source_dir / "doc").glob("*.md"))
    targets = {page: ("README.html" if page == "README.md" else page[:-3] + ".html") for page in pages}
    for carried in arguments.carry:
        source, _, packaged = carried.partition("=")
        targets[posixpath.normpath(source)] = packaged
    problems = []
    for page in pages:
        out = arguments.out_dir / targets[page]
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(convert(source_dir, page, targets, problems), encoding="utf-8")
    for problem in problems:
        print(f"markdown_pages.py: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
