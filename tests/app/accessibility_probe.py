"""Reads the reader's entry through AT-SPI and follows its first cross reference.

Run inside a session bus of its own (accessibility_test.sh): starts a virtual
X server and the reader on "whale", finds the reader's document, checks its
text and its links, presses the first cross reference and waits for the entry
it names. Prints the accessibility tree of the entry; exits 0 when all held.
"""

import os
import subprocess
import sys
import time

import pyatspi

READER, DATA = sys.argv[1], sys.argv[2]


def start_x():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return server, ":" + display.decode().strip()


def walk(node, depth=0, found=None, lines=None):
    found = [] if found is None else found
    lines = [] if lines is None else lines
    try:
        role = node.getRoleName()
        name = node.name or ""
    except Exception:  # an object that went while it was read
        return found, lines
    lines.append("  " * depth + f"[{role}] {name!r}")
    found.append(node)
    for i in range(min(node.childCount, 200)):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, found, lines)
    return found, lines


def find_reader(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and "veltrix" in (app.name or "").lower():
                return app
        time.sleep(0.2)
    return None


def document_of(app):
    nodes, _ = walk(app)
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_DOCUMENT_FRAME:
            return node
    return None


def text_of(document):
    text = document.queryText()
    return text.getText(0, text.characterCount)


def main():
    xserver, display = start_x()
    script = os.path.join(os.environ["HOME"], "script")
    with open(script, "w") as f:
        f.write("choose whale\nwait 60000\n")
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VELTRIX_SCRIPT=script)
    reader = subprocess.Popen([READER, DATA], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    failures = []
    try:
        deadline = time.time() + 60
        app = find_reader(deadline)
        if app is None:
            print("the reader never appeared on the accessibility bus")
            return 1
        document = None
        while time.time() < deadline:
            document = document_of(app)
            if document is not None and text_of(document).startswith("whale"):
                break
            time.sleep(0.2)
        if document is None:
            print("no document in the reader's accessibility tree")
            return 1
        _, lines = walk(document)
        print("\n".join(lines))
        text = text_of(document)
        print("text:", text[:200].replace("\n", " | "))
        if not text.startswith("whale"):
            failures.append("the document's text does not begin with the headword: " + text[:40])
        if "A very large animal of the sea" not in text:
            failures.append("the definition is not in the document's text")
        links = [document.getChildAtIndex(i) for i in range(document.childCount)]
        links = [l for l in links if l is not None and l.getRole() == pyatspi.ROLE_LINK]
        if not links:
            failures.append("the document has no links")
        references = [l for l in links if l.description == "cross reference"]
        if not references:
            failures.append("no cross reference among the links")
        else:
            first = references[0]
            print("pressing:", repr(first.name))
            action = first.queryAction()
            action.doAction(0)
            target = first.name.replace("See also ", "").replace("See ", "").strip()
            followed = False
            while time.time() < deadline:
                document = document_of(app)
                if document is not None and text_of(document).lower().startswith(target.lower()):
                    followed = True
                    break
                time.sleep(0.2)
            if not followed:
                failures.append("pressing the link did not show the entry for " + target)
    finally:
        reader.terminate()
        try:
            reader.wait(10)
        except subprocess.TimeoutExpired:
            reader.kill()
        xserver.terminate()
        xserver.wait(10)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
