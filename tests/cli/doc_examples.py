"""Runs the file tool's examples as the documentation writes them.

Every command line of the fenced sh blocks under the given headings (the
README's "midsplit: audio files", docs/file-tool.md's batch section) runs in
a scratch folder with the demo clip as each file the examples name (songs,
a film, a music and an album folder), with the built midsplit first on
PATH; each must exit 0, and the batch block runs twice (a batch can be run
again).
usage: doc_examples.py MIDSPLIT SOURCE_DIR
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

midsplit, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
PAGES = [(source / "README.md", "## midsplit: audio files", 1),
         (source / "docs/file-tool.md", "## Batch a folder, pipes", 2)]


def first_sh_block(path, heading):
    lines = path.read_text().splitlines()
    start = lines.index(heading)
    begin = next(i for i in range(start, len(lines)) if lines[i].strip() == "```sh")
    end = next(i for i in range(begin + 1, len(lines)) if lines[i].strip() == "```")
    return [line for line in lines[begin + 1:end] if line.strip() and not line.startswith("#")]


def sh(command, cwd, env):
    return subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True, text=True)


problems = []
with tempfile.TemporaryDirectory() as scratch:
    work = pathlib.Path(scratch)
    bin_dir = work / "bin"
    bin_dir.mkdir()
    os.symlink(midsplit.resolve(), bin_dir / "midsplit")
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}")
    demo = source / "demo/demo.flac"
    for folder in ("music", "album"):
        (work / folder).mkdir()
    shutil.copy(demo, work / "song.flac")
    shutil.copy(demo, work / "music/Track 0.flac")
    shutil.copy(demo, work / "music/b.flac")
    makes = ["ffmpeg -v error -i song.flac song.mp3", "ffmpeg -v error -i song.flac -c:a aac film.mkv",
             "ffmpeg -v error -i song.flac 'album/Track 0.wav'", "ffmpeg -v error -i song.flac album/b.wav"]
    for make in makes:
        result = sh(make, work, env)
        if result.returncode != 0:
            sys.exit(f"cannot make the examples' files ({make}): {result.stderr.strip()}")
    count = 0
    for page, heading, runs in PAGES:
        block = first_sh_block(page, heading)
        for run in range(runs):
            for command in block:
                count += 1
                result = sh(command, work, env)
                if result.returncode != 0:
                    problems.append(f"{page.name}, run {run + 1}: '{command}' exited {result.returncode}: "
                                    f"{result.stderr.strip()}")
    for made in ("vocal.flac", "band.flac", "karaoke.flac", "dialogue.flac", "split/b.sides.flac",
                 "album/Track 0-karaoke.wav"):
        if not (work / made).is_file():
            problems.append(f"no {made} after the examples")
    if (work / "album/Track 0-karaoke-karaoke.wav").exists():
        problems.append("the batch ran over its own outputs")
for problem in problems:
    print(problem)
print(f"{count} example commands run, {len(problems)} problems")
sys.exit(1 if problems else 0)
