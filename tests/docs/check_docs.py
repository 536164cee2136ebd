"""The README and docs/ stay true to the tree: every relative link names a file or
folder that exists (and, with an anchor, a heading of that Markdown file), and a
code block marked as shown from a file is that file's text."""

import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
SHOWN_FROM = re.compile(r"<!-- shown from (\S+) -->\n```[a-z]*\n(.*?)```\n", re.S)


def documents(root):
    found = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    found += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return found


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def without_code(text):
    """The text without fenced blocks and code spans, where brackets are code."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "", text)


def anchor(heading):
    """The anchor a Markdown renderer gives a heading."""
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def anchors(path):
    return {anchor(line.lstrip("#")) for line in read(path).splitlines() if line.startswith("#")}


def broken_links(path):
    broken = []
    for target in LINK.findall(without_code(read(path))):
        if re.match(r"[a-z]+:", target):
            continue   # a link out of the tree
        file_part, _, fragment = target.partition("#")
        where = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(where):
            broken.append("%s: no such file" % target)
        elif fragment and (not where.endswith(".md") or fragment not in anchors(where)):
            broken.append("%s: no such heading" % target)
    return broken


def stale_shown_files(path):
    stale = []
    for shown, text in SHOWN_FROM.findall(read(path)):
        source = os.path.join(ROOT, shown)
        if not os.path.exists(source) or read(source) != text:
            stale.append(shown)
    return stale


class DocsTest(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        for path in documents(ROOT):
            with self.subTest(os.path.relpath(path, ROOT)):
                self.assertEqual(broken_links(path), [])

    def test_shown_code_is_the_file(self):
        shown = 0
        for path in documents(ROOT):
            with self.subTest(os.path.relpath(path, ROOT)):
                self.assertEqual(stale_shown_files(path), [])
                shown += len(SHOWN_FROM.findall(read(path)))
        self.assertGreater(shown, 0, "no code block is marked as shown from a file")


if __name__ == "__main__":
    sys.exit(unittest.main())
