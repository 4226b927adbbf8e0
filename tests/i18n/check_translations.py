#!/usr/bin/env python3
"""Every window text translated: runs lupdate over the code into a copy of
each .ts file and names every text that is new there or still unfinished,
and every translation that lost a placeholder, a mnemonic or an edge blank.

    check_translations.py LUPDATE SOURCE_DIR TS_FILE...

The files in the tree are left alone; to bring them up to date run
`cmake --build build --target update_translations` and translate what it
added in Qt Linguist.
"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

CODE = ["src/model", "src/files", "src/link", "src/signs", "src/view", "src/app"]


def placeholders(text):
    return sorted(re.findall(r"%(?:\d|n|L\d)", text or ""))


def mnemonic(text):
    return len(re.findall(r"&(?!&)", (text or "").replace("&&", "")))


def edges(text):
    text = text or ""
    return (text[:1].isspace(), text[-1:].isspace())


def check(lupdate, source, ts):
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / Path(ts).name
        shutil.copy(ts, copy)
        run = subprocess.run(
            [lupdate, "-no-obsolete", "-locations", "none", "-I", str(Path(source) / "src")]
            + [str(Path(source) / d) for d in CODE] + ["-ts", str(copy)],
            capture_output=True, text=True)
        if run.returncode != 0:
            return [f"lupdate failed: {run.stdout}{run.stderr}"]
        root = ET.parse(copy).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            text = message.findtext("source")
            where = f'{name}: "{text}"'
            translation = message.find("translation")
            forms = [f.text for f in translation.iter("numerusform")] or [translation.text]
            if translation.get("type") in ("unfinished", "vanished", "obsolete") or not all(forms):
                problems.append(f"not translated: {where}")
                continue
            for form in forms:
                if message.get("numerus") != "yes" and placeholders(form) != placeholders(text):
                    problems.append(f"placeholders differ: {where} -> \"{form}\"")
                if mnemonic(form) != mnemonic(text):
                    problems.append(f"mnemonic lost or added: {where} -> \"{form}\"")
                if edges(form) != edges(text):
                    problems.append(f"blank at start or end differs: {where} -> \"{form}\"")
    return problems


def main():
    lupdate, source, *ts_files = sys.argv[1:]
    failed = False
    for ts in ts_files:
        for problem in check(lupdate, source, ts):
            print(f"{Path(ts).name}: {problem}")
            failed = True
    if failed:
        print("Run `cmake --build build --target update_translations`, translate in Qt Linguist, commit the .ts.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
