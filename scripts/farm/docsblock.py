"""The code blocks of a Markdown file, so that a test runs the recipe the
documentation shows rather than a copy of it.

As a program: docsblock.py FILE LANGUAGE MARKER prints the one fenced block
of LANGUAGE (```LANGUAGE) whose text holds MARKER.
"""

import sys


def fenced_blocks(text):
    """(language, body) for each ``` block, in order."""
    blocks = []
    language = None
    lines = []
    for line in text.splitlines(keepends=True):
        fence = line.strip()
        if language is None:
            if fence.startswith("```"):
                language = fence[3:].strip()
                lines = []
        elif fence == "```":
            blocks.append((language, "".join(lines)))
            language = None
        else:
            lines.append(line)
    if language is not None:
        raise ValueError("a ``` block is not closed")
    return blocks


def block_with(path, language, marker):
    """The single block of language holding marker; ValueError unless exactly one."""
    with open(path, encoding="utf-8") as file:
        found = [body for lang, body in fenced_blocks(file.read())
                 if lang == language and marker in body]
    if len(found) != 1:
        raise ValueError(f"{path}: {len(found)} ```{language} blocks hold {marker!r}, not 1")
    return found[0]


def main(argv):
    if len(argv) != 4:
        print(f"usage: {argv[0]} FILE LANGUAGE MARKER", file=sys.stderr)
        return 2
    try:
        sys.stdout.write(block_with(argv[1], argv[2], argv[3]))
    except (OSError, ValueError) as error:
        print(f"{argv[0]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
