#!/usr/bin/python3
"""Reads a mail body's HTML with Python's own parser, as a mail program meets it.

Fails (exit 1, reasons on stderr) on anything a mail program drops or shows as noise: style blocks,
classes, toolkit markers, comments, scripts, unbalanced tags, text outside a paragraph, a missing UTF-8
declaration. Otherwise prints what it read as JSON: the tags, the paragraphs' texts and every text run
with the tags and inline styles around it.
"""
import json
import sys
from html.parser import HTMLParser

VOID = {"br", "meta", "img", "hr", "input", "link", "wbr"}
BLOCKS = {"p", "li"}


class MailHtmlReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.tags = []
        self.blocks = []
        self.runs = []
        self.current = None
        self.doctype = None
        self.charset = None
        self.problems = []

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_comment(self, data):
        self.problems.append("comment: " + data[:40])

    def handle_pi(self, data):
        self.problems.append("processing instruction: " + data[:40])

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append({"tag": tag, "attrs": {k: (v or "") for k, v in attrs.items()}})
        if tag in ("style", "script", "font", "link"):
            self.problems.append("<%s> element" % tag)
        if "class" in attrs:
            self.problems.append("class attribute on <%s>" % tag)
        if tag == "meta" and attrs.get("charset"):
            self.charset = attrs["charset"]
        if tag == "br":
            if self.current is None:
                self.problems.append("<br> outside a paragraph")
            else:
                self.current += "\n"
            return
        if tag in VOID:
            return
        if tag in BLOCKS:
            # A list nested in an item ends that item's own line.
            self.flush()
            self.current = ""
        self.stack.append((tag, attrs))

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            self.problems.append("unbalanced </%s> in %s" % (tag, [t for t, _ in self.stack]))
            return
        self.stack.pop()
        if tag in BLOCKS:
            self.flush()

    def flush(self):
        if self.current is None:
            return
        # A trailing <br> keeps an empty line visible; it adds no line of its own.
        self.blocks.append(self.current[:-1] if self.current.endswith("\n") else self.current)
        self.current = None

    def handle_data(self, data):
        if self.current is None:
            if data.strip():
                self.problems.append("text outside a paragraph: " + data[:40])
            return
        self.current += data
        self.runs.append({
            "text": data,
            "tags": [t for t, _ in self.stack],
            "styles": [a["style"] for _, a in self.stack if a.get("style")],
            "hrefs": [a["href"] for t, a in self.stack if t == "a" and "href" in a],
        })


def main():
    raw = open(sys.argv[1], "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print("not UTF-8: %s" % error, file=sys.stderr)
        return 1
    reader = MailHtmlReader()
    reader.feed(text)
    reader.close()
    problems = reader.problems
    for marker in ("qrichtext", "-qt-", "<style", "\r"):
        if marker in text:
            problems.append("marker %r in the document" % marker)
    if (reader.doctype or "").lower() != "doctype html":
        problems.append("doctype %r" % reader.doctype)
    if (reader.charset or "").lower() != "utf-8":
        problems.append("charset %r" % reader.charset)
    for name in ("html", "head", "body"):
        count = sum(1 for t in reader.tags if t["tag"] == name)
        if count != 1:
            problems.append("%d <%s> elements" % (count, name))
    if reader.stack:
        problems.append("unclosed %s" % [t for t, _ in reader.stack])
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    json.dump({"tags": reader.tags, "blocks": reader.blocks, "runs": reader.runs}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
