#!/usr/bin/env python3
"""Checks that every relative link in README.md and doc/*.md resolves, and
that a page's contents list every one of its sections.

A link to a file must name one that exists in the tree; a link with
#heading must also name a heading of that page, as a Markdown renderer
(GitHub's) makes anchors of headings. Links to web addresses are not
followed. Usage: check_links.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

# [text](target) and [text](target "title"); images too. Code spans and fenced
# blocks are taken out first, so `[x](y)` in an example is no link.
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def prose_lines(text):
    """The page's lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """GitHub's anchor for a heading: lower case, punctuation dropped, blanks as hyphens."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link in a heading anchors by its text
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    """Every anchor a page offers: its headings' slugs, repeated ones numbered."""
    seen = {}
    result = set()
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def broken_links(source, page):
    """The page's relative links, and (line, target, why) for each that does not resolve."""
    problems = []
    links = 0
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for match in LINK.finditer(CODE_SPAN.sub("", line)):
            target = match.group(1)
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue  # https:, mailto: and the like
            links += 1
            path, _, fragment = target.partition("#")
            resolved = (page.parent / path).resolve() if path else page.resolve()
            if not resolved.is_relative_to(source.resolve()):
                problems.append((number, target, "leaves the source tree"))
            elif not resolved.exists():
                problems.append((number, target, "no such file"))
            elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
                problems.append((number, target, "no such heading"))
            elif fragment and resolved.suffix != ".md":
                problems.append((number, target, "a heading in a page that is not Markdown"))
    return links, problems


def self_test():
    """The checker against pages whose faults are known."""
    import tempfile
    cases = [  # (link in README.md, what is wrong with it or None)
        ("[a](doc/a.md)", None),
        ("[a](doc/a.md#first-steps-list)", None),
        ("[a](doc/a.md#first-steps-list-1)", None),
        ("[a](doc/a.md#straße-und-co)", None),
        ("[a](#top)", None),
        ("[a](https://example.org/none.md)", None),
        ("`[a](doc/none.md)` in code", None),
        ("[a](doc/none.md)", "no such file"),
        ("[a](doc/a.md#first-steps)", "no such heading"),
        ("[a](#none)", "no such heading"),
        ("[a](../outside.md)", "leaves the source tree"),
        ("[a](LICENSE#x)", "a heading in a page that is not Markdown"),
    ]
    failed = False
    with tempfile.TemporaryDirectory() as directory:
        source = Path(directory) / "tree"
        (source / "doc").mkdir(parents=True)
        (source / "LICENSE").write_text("MIT\n")
        (source / "doc" / "a.md").write_text(
            "# A\n\n## First *steps*: `/LIST`\n\n## First *steps*: `/LIST`\n\n## Straße und Co.\n"
            "\n```\n# not a heading\n```\n", encoding="utf-8")
        (Path(directory) / "outside.md").write_text("# Outside\n")
        for link, expected in cases:
            (source / "README.md").write_text(f"# Top\n\n{link}\n", encoding="utf-8")
            _, problems = broken_links(source, source / "README.md")
            got = problems[0][2] if problems else None
            if got != expected:
                print(f"self-test: {link}: expected {expected}, got {got}")
                failed = True
    return failed


CONTENTS_ENTRY = re.compile(r"^- \[.*\]\(#([^)]+)\)\s*$")


def sections_left_out(text):
    """The level-2 headings a page's contents list (its "- [..](#..)" lines before
    the first of them) leaves out; a page of two sections or more has one."""
    listed, headings, contents_over = set(), [], False
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if match and len(match.group(1)) == 2:
            contents_over = True
            headings.append(match.group(2))
        elif not contents_over and CONTENTS_ENTRY.match(line):
            listed.add(CONTENTS_ENTRY.match(line).group(1))
    if len(headings) < 2:
        return []
    return [heading for heading in headings if slug(heading) not in listed]


def main():
    source = Path(sys.argv[1])
    pages = [source / "README.md", *sorted((source / "doc").glob("*.md"))]
    failed = self_test()
    if (sections_left_out("# A\n\n- [One](#one)\n\n## One\n\n## Two\n") != ["Two"]
            or sections_left_out("# A\n\n## One\n\n## Two\n") != ["One", "Two"]
            or sections_left_out("# A\n\n## One\n") != []):
        print("self-test: a section left out of the contents is not found")
        failed = True
    checked = 0
    for page in pages:
        for heading in sections_left_out(page.read_text(encoding="utf-8")):
            print(f"{page.relative_to(source)}: the contents do not list the section '{heading}'")
            failed = True
        links, problems = broken_links(source, page)
        checked += links
        for number, target, why in problems:
            print(f"{page.relative_to(source)}:{number}: {target}: {why}")
            failed = True
    print(f"{len(pages)} pages, {checked} relative links checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
