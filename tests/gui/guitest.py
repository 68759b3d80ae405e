"""GUI test harness: real programs under Xvfb and Wine, driven as a user would drive them.

A Session owns everything one test needs and tears it down again, also when the test fails:
its own X server (Xvfb -displayfd, so parallel tests never share a display), a private copy
of the Wine prefix under the build tree (so tests may change the registry and the Windows
folder, and run side by side under ctest -j), the driver program ozguidriver.exe running in
that prefix and display, and the programs started under test.

    with guitest.Session("settings") as s:
        host = s.start("ozhotsync.exe", "configure", dll)
        dlg = s.find("Change HOTSYNC Action")
        s.click(dlg, 407)
        s.screenshot("action")
        s.press(dlg, 1)
        code, out = host.wait()

Windows are dicts as the driver gives them ({"hwnd", "title", "class", "pid", "rect"});
every call that takes a window takes such a dict or a handle. Waiting is always by polling
with a generous timeout (the machine may be loaded), never by a fixed sleep alone.

Environment (set by CMake for registered tests): OZ_BIN_DIR, the folder of the Windows
programs; OZ_GUI_OUT, where screenshots and scratch folders go; OZ_WINE_PREFIX, the prefix
to copy. OZ_GUI_KEEP=1 keeps the prefix copy after the test.
"""

import json
import os
import shutil
import subprocess
import sys
import threading
import time

BIN_DIR = os.environ.get("OZ_BIN_DIR", "")
OUT_DIR = os.environ.get("OZ_GUI_OUT", os.path.join(os.getcwd(), "gui"))
WINE_PREFIX = os.environ.get("OZ_WINE_PREFIX", "/opt/ozdeps/wineprefix-template")
TIMEOUT = float(os.environ.get("OZ_GUI_TIMEOUT", "60"))


class GuiError(Exception):
    pass


def _handle(window):
    return window["hwnd"] if isinstance(window, dict) else int(window)


def _escape(field):
    return str(field).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


class Program:
    """A program started under test; its standard output is collected as it runs."""

    def __init__(self, process, name):
        self.process = process
        self.name = name
        self._out = []
        self._err = []
        self._readers = [
            threading.Thread(target=self._collect, args=(process.stdout, self._out), daemon=True),
            threading.Thread(target=self._collect, args=(process.stderr, self._err), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    @staticmethod
    def _collect(stream, into):
        for chunk in iter(lambda: stream.read1(4096), b""):
            into.append(chunk)

    def wait(self, timeout=TIMEOUT):
        """Waits for the program to end; returns (exit code, standard output as text)."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise GuiError(f"{self.name} still runs after {timeout} s")
        for reader in self._readers:
            reader.join(10)
        return code, self.output()

    def output(self):
        return b"".join(self._out).decode("utf-8", "replace").replace("\r\n", "\n")

    def errors(self):
        return b"".join(self._err).decode("utf-8", "replace")

    def running(self):
        return self.process.poll() is None


class Session:
    def __init__(self, name, locale=None, screen="1024x768x24", drives=None):
        """`name` names the test's folder of screenshots and scratch files; `locale` (for
        instance "ru_RU.UTF-8") is the Unix locale from which Wine takes its code pages;
        `drives` maps drive letters ("d:") to folders, made before Wine starts (it reads its
        drive list once), so that a program that shows drives sees small test folders."""
        self.name = name
        self.locale = locale
        self.drives = drives or {}
        self.screen_size = screen
        self.out = os.path.abspath(os.path.join(OUT_DIR, name))
        self.prefix = os.path.abspath(os.path.join(OUT_DIR, "tmp", name + "-prefix"))
        self.display = None
        self.env = None
        self._xvfb = None
        self._driver = None
        self._programs = []

    # ---- life cycle --------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start_session()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:
                pass
        self.close()
        return False

    def start_session(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        subprocess.run(["cp", "-a", WINE_PREFIX, self.prefix], check=True)
        for letter, folder in self.drives.items():
            link = os.path.join(self.prefix, "dosdevices", letter.lower())
            if os.path.lexists(link):
                os.remove(link)
            os.makedirs(folder, exist_ok=True)
            os.symlink(os.path.abspath(folder), link)
        self._use_virtual_desktop()
        self._start_xvfb()
        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=self.prefix,
            WINEDEBUG="-all",
            DISPLAY=self.display,
            WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=",
        )
        if self.locale:
            self.env.update(LANG=self.locale, LC_ALL=self.locale)
        driver = os.path.abspath(os.path.join(BIN_DIR, "ozguidriver.exe"))
        self._driver = subprocess.Popen(
            ["wine", driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env
        )
        self.request("screen")  # the driver answers once Wine is up

    def _use_virtual_desktop(self):
        # Without a window manager the X server would show windows without title bars;
        # in a virtual desktop Wine draws captions and frames itself, as the user sees them.
        width, height = self.screen_size.split("x")[:2]
        with open(os.path.join(self.prefix, "user.reg"), "a", encoding="ascii", newline="\n") as registry:
            registry.write(
                "\n[Software\\\\Wine\\\\Explorer]\n"
                '"Desktop"="Default"\n'
                "\n[Software\\\\Wine\\\\Explorer\\\\Desktops]\n"
                f'"Default"="{width}x{height}"\n'
            )

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen_size, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        number = b""
        deadline = time.time() + TIMEOUT
        while not number.endswith(b"\n"):
            if time.time() > deadline or self._xvfb.poll() is not None:
                os.close(read_end)
                raise GuiError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        if self._driver is not None and self._driver.poll() is None:
            try:
                self._driver.stdin.write(b"quit\n")
                self._driver.stdin.flush()
                self._driver.wait(10)
            except Exception:
                self._driver.kill()
        for program in self._programs:
            if program.running():
                program.process.kill()
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for program in self._programs:
            try:
                program.process.wait(10)
            except subprocess.TimeoutExpired:
                program.process.kill()
        if self._xvfb is not None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
        if not os.environ.get("OZ_GUI_KEEP"):
            shutil.rmtree(self.prefix, ignore_errors=True)

    # ---- programs and files --------------------------------------------------------------

    def start(self, program, *args, cwd=None):
        """Starts a Windows program (a name in OZ_BIN_DIR or a path) under Wine."""
        path = program if os.path.isabs(program) else os.path.abspath(os.path.join(BIN_DIR, program))
        process = subprocess.Popen(
            ["wine", path, *map(str, args)],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=self.env,
            cwd=cwd,
        )
        started = Program(process, os.path.basename(path))
        self._programs.append(started)
        return started

    def run(self, program, *args, timeout=TIMEOUT):
        """Runs a Windows program to its end; returns (exit code, standard output)."""
        return self.start(program, *args).wait(timeout)

    def drive_c(self, *parts):
        """A path inside the private prefix's C: drive."""
        return os.path.join(self.prefix, "drive_c", *parts)

    def windows_folder(self, *parts):
        return self.drive_c("windows", *parts)

    def screenshot(self, name):
        """Writes the whole display to OUT/<session>/<name>.png; returns the path."""
        path = os.path.join(self.out, name + ".png")
        subprocess.run(
            ["import", "-display", self.display, "-window", "root", path],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=60,
        )
        return path

    # ---- the driver ------------------------------------------------------------------

    def request(self, *fields):
        """Sends one request to the driver and returns its decoded reply."""
        if self._driver is None or self._driver.poll() is not None:
            raise GuiError("the driver is not running")
        line = "\t".join(_escape(f) for f in fields) + "\n"
        self._driver.stdin.write(line.encode("utf-8"))
        self._driver.stdin.flush()
        reply = self._driver.stdout.readline().decode("ascii").rstrip("\r\n")
        if reply.startswith("ok "):
            return json.loads(reply[3:])
        if reply.startswith("error "):
            raise GuiError(f"{fields[0]}: {json.loads(reply[6:])}")
        raise GuiError(f"{fields[0]}: the driver gave no answer")

    def until(self, condition, timeout=TIMEOUT, what="the condition"):
        """Polls `condition` until it gives a true value, which it returns."""
        deadline = time.time() + timeout
        while True:
            try:
                value = condition()
            except GuiError:
                value = None
            if value:
                return value
            if time.time() > deadline:
                raise GuiError(f"timed out waiting for {what}")
            time.sleep(0.1)

    def windows(self):
        return self.request("windows")

    def find(self, title="", cls="", timeout=TIMEOUT):
        """Waits for a visible top-level window with this title (and class, when given)."""
        return self.request("find", title, cls, int(timeout * 1000))

    def gone(self, window, timeout=TIMEOUT):
        """Waits until the window is closed or hidden."""
        return self.request("gone", _handle(window), int(timeout * 1000))

    def controls(self, window):
        """Every child window: id, class, text, style, visible, enabled, checked, focused, rect."""
        return self.request("controls", _handle(window))

    def control(self, window, cid):
        return self.request("control", _handle(window), cid)

    def text(self, window, cid="-"):
        return self.control(window, cid)["text"]

    def checked(self, window, cid):
        return self.control(window, cid).get("checked", 0) == 1

    def enabled(self, window, cid):
        return self.control(window, cid)["enabled"]

    def click(self, window, cid="-", mods=""):
        """A real mouse click in the middle of the control; mods like "ctrl", "shift", "ctrl+shift"."""
        return self.request("click", _handle(window), cid, mods)

    def mouse(self, window, cid, x, y, action="click", mods=""):
        """Real mouse input at a client point of the control: click, double, down, up, right."""
        return self.request("mouse", _handle(window), cid, x, y, action, mods)

    def drag(self, window, cid, start, end, mods=""):
        return self.request("drag", _handle(window), cid, start[0], start[1], end[0], end[1], mods)

    def press(self, window, cid):
        """The button is pressed as by its keyboard shortcut (posted; returns at once)."""
        return self.request("press", _handle(window), cid)

    def syscommand(self, window, command):
        """A system-menu entry chosen (posted WM_SYSCOMMAND with that command id)."""
        return self.request("syscommand", _handle(window), command)

    def command(self, window, cid):
        return self.request("command", _handle(window), cid)

    def type(self, window, cid, text, replace=False):
        """Types the characters into the control; with replace, its old text is selected first."""
        if replace:
            self.request("select-all", _handle(window), cid)
        return self.request("type", _handle(window), cid, text)

    def key(self, window, name, mods=""):
        """A key (escape, enter, tab, space, up, down, ...) posted to the focused control."""
        return self.request("key", _handle(window), name, mods)

    def sendkey(self, window, name, mods=""):
        """A real key stroke with the window in front."""
        return self.request("sendkey", _handle(window), name, mods)

    def tree(self, window, cid):
        """The displayed items of a tree view, in display order, and the caret item."""
        return self.request("tree", _handle(window), cid)

    def tree_click(self, window, cid, item, mods="", action="click"):
        return self.request("tree-click", _handle(window), cid, item, mods, action)

    def tree_expand(self, window, cid, item, how="expand"):
        return self.request("tree-expand", _handle(window), cid, item, how)

    def progress(self, window, cid):
        return self.request("progress", _handle(window), cid)

    def screen(self):
        """Screen size and the ANSI code page that Wine runs with."""
        return self.request("screen")

    # ---- message boxes and the folder picker ---------------------------------------------

    def message_box(self, caption="", timeout=TIMEOUT, besides=None):
        """Waits for a message box; returns {"window", "caption", "text", "buttons"}.

        `besides` is a dialog window of the same caption already open (a wizard whose boxes
        carry its title): the box is another window than that one."""
        if besides is None:
            box = self.find(caption, "#32770", timeout)
        else:

            def other():
                for window in self.windows():
                    if window["class"] == "#32770" and window["hwnd"] != _handle(besides):
                        if not caption or window["title"] == caption:
                            return window
                return None

            box = self.until(other, timeout, f"a message box besides {_handle(besides)}")
        controls = self.controls(box)
        statics = [c for c in controls if c["class"] == "Static" and c["text"]]
        buttons = {c["text"].replace("&", ""): c["id"] for c in controls if c["class"] == "Button"}
        return {
            "window": box,
            "caption": box["title"],
            "text": "\n".join(c["text"] for c in statics),
            "buttons": buttons,
        }

    def answer(self, box, button):
        """Presses a button of the message box: by its text (without its & mark) or by its
        id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7: Wine translates the texts to the locale)."""
        self.press(box["window"], button if isinstance(button, int) else box["buttons"][button])
        self.gone(box["window"])

    def folder_picker(self, title=None, timeout=TIMEOUT):
        """Waits for the system's folder picker; returns {"window", "title", "tree", "controls"}.

        The picker is a #32770 dialog that holds a tree view, with the caller's title text in
        a static text above the tree; `title`, when given, must be that text."""

        def picker():
            for window in self.windows():
                if window["class"] != "#32770":
                    continue
                controls = self.controls(window)
                trees = [c for c in controls if c["class"] == "SysTreeView32"]
                texts = [c["text"] for c in controls if c["class"] == "Static" and c["text"]]
                if trees and (title is None or title in texts):
                    return {"window": window, "tree": trees[0]["id"], "controls": controls, "title": "\n".join(texts)}
            return None

        return self.until(picker, timeout, "the folder picker")

    def picker_selection(self, picker):
        """The texts of the selected item of the picker's tree and of its parents, top first."""
        tree = self.tree(picker["window"], picker["tree"])
        items = tree["items"]
        chain = []
        for index, item in enumerate(items):
            if item["item"] == tree["caret"]:
                depth = item["depth"]
                chain.append(item["text"])
                for earlier in reversed(items[:index]):
                    if earlier["depth"] < depth:
                        chain.insert(0, earlier["text"])
                        depth = earlier["depth"]
        return chain

    def choose_folder(self, picker, windows_path):
        """Goes to a folder in the picker (as the user opening the tree down to it) and confirms."""
        self.request("picker-select", _handle(picker["window"]), windows_path)
        self.press(picker["window"], 1)
        self.gone(picker["window"])

    def cancel_folder(self, picker):
        self.press(picker["window"], 2)
        self.gone(picker["window"])


def main(tests):
    """Runs test functions by name from the command line (all when none is named), each
    reported on its own line; exits 1 when one fails."""
    names = sys.argv[1:] or list(tests)
    failed = 0
    for name in names:
        started = time.time()
        try:
            tests[name]()
            print(f"PASS {name} ({time.time() - started:.1f} s)", flush=True)
        except Exception as failure:  # every failure is reported, then the next test runs
            failed += 1
            print(f"FAIL {name}: {type(failure).__name__}: {failure}", flush=True)
            import traceback

            traceback.print_exc()
    sys.exit(1 if failed else 0)
