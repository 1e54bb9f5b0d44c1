"""Checks that the documentation quotes the live host tests' files word for word.

A quote is a fenced block right after a line `<!-- quoted from
tests/live_hosts/FILE -->`, in any of the pages given; every *.conf and
*.commands file the tests read must be quoted at least once, and every quote
must equal its file.
usage: readme_quotes.py TESTS_DIR PAGE.md...
"""
import pathlib
import re
import sys

tests_dir, pages = pathlib.Path(sys.argv[1]), [pathlib.Path(p) for p in sys.argv[2:]]
quoted_files = sorted(p for p in tests_dir.rglob("*") if p.suffix in (".conf", ".commands"))
quoted_files = [p for p in quoted_files if p.name != "test-graph.conf"]  # the test machine, not the user's
marker = re.compile(r"<!-- quoted from tests/live_hosts/(\S+) -->")
problems, seen = [], set()
for page in pages:
    lines = page.read_text().splitlines()
    for number, line in enumerate(lines):
        match = marker.fullmatch(line.strip())
        if not match:
            continue
        name = match.group(1)
        seen.add(name)
        source = tests_dir / name
        if number + 1 >= len(lines) or not lines[number + 1].startswith("```"):
            problems.append(f"{page.name} line {number + 1}: no fenced block after the marker for {name}")
            continue
        end = next((k for k in range(number + 2, len(lines)) if lines[k].startswith("```")), None)
        if end is None:
            problems.append(f"{page.name} line {number + 2}: the block for {name} is not closed")
            continue
        block = "\n".join(lines[number + 2:end]) + "\n"
        if not source.is_file():
            problems.append(f"{page.name} line {number + 1}: tests/live_hosts/{name} does not exist")
        elif block != source.read_text():
            problems.append(f"{page.name} line {number + 3}: the block differs from tests/live_hosts/{name}")
for path in quoted_files:
    name = path.relative_to(tests_dir).as_posix()
    if name not in seen:
        problems.append(f"tests/live_hosts/{name} is not quoted in " + ", ".join(p.name for p in pages))
for problem in problems:
    print(problem)
print(f"{len(seen)} quotes checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
